#pragma once

// CRC-32 (the polynomial of zlib, Ethernet and PNG) of a run of bytes: it tells a record that a
// power cut tore, or a disk changed, from a whole one.

#include <cstdint>
#include <string_view>

namespace qm {

std::uint32_t crc32(std::string_view bytes);

}  // namespace qm
