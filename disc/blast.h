// Decoder of the PKWare Data Compression Library's "imploded" streams (DCL explode), with the
// callback interface and return codes of zlib's contrib/blast, which the setup's rule for
// unpacking archive members is stated in. Portable; no allocation; safe on any input.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Input: sets *buf to the next bytes of the stream and returns their number; 0 at the end of
// the input (or on a read error).
typedef unsigned (*blast_in)(void *how, unsigned char **buf);

// Output: takes len decoded bytes; returns 0 to go on, non-zero to stop decoding.
typedef int (*blast_out)(void *how, unsigned char *buf, unsigned len);

// Decodes one stream, from its two header bytes to its end code, passing the output on in
// chunks of at most 64 KiB (everything decoded is passed on, also before a failure).
// Returns 0 on success, 2 when the input ended before the stream did, 1 when outfun stopped
// it, -1 when the literal flag (first byte) is not 0 or 1, -2 when the dictionary size code
// (second byte) is not 4, 5 or 6, -3 when a distance reaches back past the start of the output.
// left and in may be null. When both are given and *left is not 0, the *left bytes at *in are
// the first input, before infun is called. On return, when left is given, *left is the number
// of input bytes handed over but not used, and *in (when given) points at them.
int blast(blast_in infun, void *inhow, blast_out outfun, void *outhow, unsigned *left, unsigned char **in);

#ifdef __cplusplus
}
#endif
