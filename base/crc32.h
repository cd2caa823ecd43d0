// Standard CRC-32 (reflected polynomial 0xEDB88320, initial value and final inversion 0xFFFFFFFF).
#pragma once
#include <stddef.h>
#include <stdint.h>

uint32_t crc32_buf(const void *data, size_t len);
// Continues a running CRC: crc32_update(0, ...) over pieces equals crc32_buf over the whole.
uint32_t crc32_update(uint32_t crc, const void *data, size_t len);
