// StormLib's DCL coder, the reference the DCL tests and benchmark measure against: its two
// Storm calls, and the PKWare-style implode/explode it exports from the same library (they
// take the literal mode and dictionary size that SCompImplode picks by itself).
#pragma once
#include <StormLib.h>

#include <vector>

extern "C" {
unsigned int implode(unsigned int (*read_buf)(char *buf, unsigned int *size, void *param),
                     void (*write_buf)(char *buf, unsigned int *size, void *param), char *work_buf,
                     void *param, unsigned int *type, unsigned int *dsize);
unsigned int explode(unsigned int (*read_buf)(char *buf, unsigned int *size, void *param),
                     void (*write_buf)(char *buf, unsigned int *size, void *param), char *work_buf,
                     void *param);
}

enum { STORM_BINARY = 0, STORM_ASCII = 1 };

// Implodes data with the given literal mode and dictionary size (1,024, 2,048 or 4,096).
inline std::vector<unsigned char> storm_implode(const std::vector<unsigned char> &data, unsigned mode,
                                                unsigned dict) {
    struct Io {
        const std::vector<unsigned char> *in;
        size_t pos;
        std::vector<unsigned char> out;
    } io = {&data, 0, {}};
    auto rd = [](char *buf, unsigned int *size, void *p) -> unsigned int {
        Io *io = (Io *)p;
        size_t n = io->in->size() - io->pos;
        if (n > *size) n = *size;
        for (size_t i = 0; i < n; i++) buf[i] = (char)(*io->in)[io->pos + i];
        io->pos += n;
        return (unsigned int)n;
    };
    auto wr = [](char *buf, unsigned int *size, void *p) {
        Io *io = (Io *)p;
        io->out.insert(io->out.end(), (unsigned char *)buf, (unsigned char *)buf + *size);
    };
    std::vector<char> work(36312); // CMP_BUFFER_SIZE of StormLib's coder
    unsigned int type = mode, dsize = dict;
    implode(rd, wr, work.data(), &io, &type, &dsize);
    return io.out;
}

// SCompImplode: binary literals, the dictionary chosen by the input's size.
inline std::vector<unsigned char> storm_scomp_implode(const std::vector<unsigned char> &data) {
    std::vector<unsigned char> out(data.size() * 2 + 64);
    int n = (int)out.size();
    if (!SCompImplode(out.data(), &n, (void *)data.data(), (int)data.size())) return {};
    out.resize((size_t)n);
    return out;
}
