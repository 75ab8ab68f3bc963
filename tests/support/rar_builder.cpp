/*
 * Writes RAR 4 and RAR 5 archives byte by byte, storing data without compression. The entries are
 * first cut into pieces, each a range of one entry's data; then each volume is put together as
 * signature, main header, optional comment, pieces and end header. Both formats share the pieces
 * and the checksum but have their own header code. Entries can also ask for deliberately odd
 * output, such as a wrong checksum, a false size or an encryption mark on plain data.
 */
#include "support/rar_builder.h"

#include <algorithm>
#include <array>

namespace kelvra::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, whatever the host's order: 0x1234 becomes 34 12. Higher bits are dropped.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8U));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFFU);
  Put16(out, v >> 16U);
}
// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// The loop tests at its end so that 0 still writes one byte.
void PutVint(Bytes& out, std::uint64_t v) {
  do {
    std::uint8_t byte = v & 0x7FU;
    v >>= 7U;
    if (v != 0) {
      byte |= 0x80U;
    }
    out.push_back(byte);
  } while (v != 0);
}
void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}
void AppendText(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
std::uint32_t Crc(const Bytes& b) {
  return Crc32(b.data(), b.size());
}

constexpr std::uint32_t kDosTime = 0x5A210000;  // 2025-01-01, a valid DOS date

// One stored piece of an entry: the whole entry, or one part of a split one.
struct Piece {
  // Points into the caller's RarSpec, which must outlive the pieces.
  const RarEntry* entry;
  std::size_t offset;
  std::size_t size;
  bool splitBefore;
  bool splitAfter;
};

std::uint32_t PieceCrc(const Piece& p) {
  const RarEntry& e = *p.entry;
  if (e.badCrc) {
    // Inverting the right value is certain to give a wrong one. Each part of a split entry gets
    // it.
    return ~Crc32(e.data.data(), e.data.size());
  }
  // A part that continues in the next volume carries the CRC of its own bytes; the last
  // part carries the CRC of the whole file.
  if (p.splitAfter) {
    return Crc32(e.data.data() + p.offset, p.size);
  }
  return Crc32(e.data.data(), e.data.size());
}

// ---- RAR 4 ------------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 7> kMark4{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint32_t kMhdVolume = 0x0001, kMhdNewNumbering = 0x0010, kMhdFirstVolume = 0x0100;
constexpr std::uint32_t kLhdSplitBefore = 0x01, kLhdSplitAfter = 0x02, kLhdPassword = 0x04, kLhdDirectory = 0xE0,
                        kLhdLarge = 0x100, kLongBlock = 0x8000;
constexpr std::uint32_t kEarcNextVolume = 0x0001;

// A block: CRC16 (low half of CRC32 over everything after it), type, flags, size, body.
Bytes Block4(std::uint8_t type, std::uint32_t flags, const Bytes& body) {
  Bytes head;
  head.push_back(type);
  Put16(head, flags);
  // The 7 counts the checksum (2), type (1), flags (2) and this size field (2). An empty body
  // gives 7, the main header's six bytes give 13. Packed data after the block is not counted.
  Put16(head, static_cast<std::uint32_t>(7 + body.size()));
  Append(head, body);
  Bytes out;
  Put16(out, Crc(head) & 0xFFFFU);
  Append(out, head);
  return out;
}

Bytes FileBlock4(std::uint8_t type, std::uint32_t flags, const std::string& name, std::uint64_t packSize,
                 std::uint64_t unpSize, std::uint8_t hostOs, std::uint32_t crc, std::uint32_t attr) {
  // Sizes above 32 bits are split: 0x100000000 has a low half of 0 and a high half of 1. The high
  // halves come before the name, and kLhdLarge tells the reader that they are there.
  const bool large = packSize > 0xFFFFFFFFULL || unpSize > 0xFFFFFFFFULL;
  Bytes body;
  Put32(body, static_cast<std::uint32_t>(packSize));
  Put32(body, static_cast<std::uint32_t>(unpSize));
  body.push_back(hostOs);
  Put32(body, crc);
  Put32(body, kDosTime);
  body.push_back(29);    // version needed: 2.9
  body.push_back(0x30);  // method: store
  Put16(body, static_cast<std::uint32_t>(name.size()));
  Put32(body, attr);
  if (large) {
    Put32(body, static_cast<std::uint32_t>(packSize >> 32U));
    Put32(body, static_cast<std::uint32_t>(unpSize >> 32U));
  }
  AppendText(body, name);
  return Block4(type, flags | kLongBlock | (large ? kLhdLarge : 0), body);
}

Bytes Piece4(const Piece& p) {
  const RarEntry& e = *p.entry;
  std::string name = e.name;
  // Entry names use '/', while names written for a Windows host use '\\'; the Unix cases below
  // turn them back.
  std::replace(name.begin(), name.end(), '/', '\\');
  std::uint32_t flags = (p.splitBefore ? kLhdSplitBefore : 0) | (p.splitAfter ? kLhdSplitAfter : 0) |
                        (e.encrypted ? kLhdPassword : 0) | (e.directory ? kLhdDirectory : 0);
  std::uint8_t host = 2;  // Win32
  std::uint32_t attr = (e.directory ? 0x10 : 0x20) | (e.readOnly ? 0x01 : 0);
  if (e.symlink) {
    host = 3;  // Unix: the attributes are a mode
    // The same mode as octal 0120777 in the RAR 5 code: a symbolic link with all permissions. The
    // link's target is the entry's data here.
    attr = 0xA1FF;
    std::replace(name.begin(), name.end(), '\\', '/');
  } else if (e.unixMode) {
    host = 3;
    attr = (e.directory ? 0040000U : 0100000U) | *e.unixMode;
    std::replace(name.begin(), name.end(), '\\', '/');
  }
  // Only the unpacked size can be made false; the packed size stays that of the piece, so a reader
  // can still find the next block.
  const std::uint64_t unp = e.declaredSize.value_or(e.data.size());
  Bytes out = FileBlock4(0x74, flags, name, p.size, unp, host, e.directory ? 0 : PieceCrc(p), attr);
  out.insert(out.end(), e.data.begin() + static_cast<std::ptrdiff_t>(p.offset),
             e.data.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
  return out;
}

Bytes Volume4(const RarSpec& spec, const std::vector<Piece>& pieces, bool volumes, bool first, bool last) {
  Bytes out(kMark4.begin(), kMark4.end());
  std::uint32_t mainFlags = 0;
  if (volumes) {
    mainFlags |= kMhdVolume | kMhdNewNumbering | (first ? kMhdFirstVolume : 0);
  }
  Append(out, Block4(0x73, mainFlags, Bytes(6, 0)));
  // The comment is a stored block of its own named CMT, and only the first volume carries it.
  if (!spec.comment.empty() && first) {
    const Bytes text(spec.comment.begin(), spec.comment.end());
    Append(out, FileBlock4(0x7A, 0, "CMT", text.size(), text.size(), 2, Crc(text), 0));
    Append(out, text);
  }
  for (const Piece& p : pieces) {
    Append(out, Piece4(p));
  }
  // The flag tells a reader to go on with the next volume; the last one, or a single archive, has
  // none.
  Append(out, Block4(0x7B, last ? 0 : kEarcNextVolume, {}));
  return out;
}

// ---- RAR 5 ------------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 8> kMark5{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr std::uint64_t kHflExtra = 0x0001, kHflData = 0x0002, kHflSplitBefore = 0x0008, kHflSplitAfter = 0x0010;
constexpr std::uint64_t kFhflDirectory = 0x0001, kFhflCrc32 = 0x0004;

// A header: CRC32 of (size + header), size as vint, then type, flags, optional extra-area
// size and data size, the type's fields and the extra area.
Bytes Header5(std::uint64_t type, std::uint64_t flags, const Bytes& fields, const Bytes& extra,
              std::optional<std::uint64_t> dataSize) {
  Bytes head;
  PutVint(head, type);
  // The flags for an extra area and for data follow from the arguments, so callers pass only the
  // split flags. A data size of 0 still counts as given.
  PutVint(head, flags | (extra.empty() ? 0 : kHflExtra) | (dataSize ? kHflData : 0));
  if (!extra.empty()) {
    PutVint(head, extra.size());
  }
  if (dataSize) {
    PutVint(head, *dataSize);
  }
  Append(head, fields);
  Append(head, extra);
  Bytes sized;
  // The size counts what follows it, while the checksum covers the size as well. A last end header
  // has the three bytes 05 00 00, so the size is 3 and the whole header takes 8 bytes.
  PutVint(sized, head.size());
  Append(sized, head);
  Bytes out;
  Put32(out, Crc(sized));
  Append(out, sized);
  return out;
}

Bytes FileFields5(std::uint64_t fileFlags, std::uint64_t unpSize, std::uint64_t attr, std::optional<std::uint32_t> crc,
                  std::uint64_t hostOs, const std::string& name) {
  Bytes f;
  // The flag and the field both depend on `crc`, so a reader does not look for a checksum that was
  // left out.
  PutVint(f, fileFlags | (crc ? kFhflCrc32 : 0));
  PutVint(f, unpSize);
  PutVint(f, attr);
  if (crc) {
    Put32(f, *crc);
  }
  PutVint(f, 0);  // compression: version 0, store
  PutVint(f, hostOs);
  PutVint(f, name.size());
  AppendText(f, name);
  return f;
}

Bytes Record5(std::uint64_t type, const Bytes& data) {
  Bytes body;
  PutVint(body, type);
  Append(body, data);
  Bytes out;
  // The size covers the type and the data but not itself: the encryption record has 35 bytes of
  // data, so 36 is written.
  PutVint(out, body.size());
  Append(out, body);
  return out;
}

Bytes Piece5(const Piece& p) {
  const RarEntry& e = *p.entry;
  Bytes extra;
  if (e.encrypted) {
    Bytes crypt;
    PutVint(crypt, 0);                    // version: AES-256
    PutVint(crypt, 0);                    // flags
    crypt.push_back(15);                  // log2 of the key derivation count
    crypt.insert(crypt.end(), 32, 0x5A);  // salt and initialisation vector
    Append(extra, Record5(0x01, crypt));
  }
  std::uint64_t host = 0;  // Windows
  std::uint64_t attr = (e.directory ? 0x10 : 0x20) | (e.readOnly ? 0x01 : 0);
  if (e.symlink) {
    // RAR 5 keeps a link's target in this extra record, not in the data area, so the piece's data
    // is left out below and its data size is 0.
    Bytes redir;
    PutVint(redir, 1);  // Unix symbolic link
    PutVint(redir, 0);
    PutVint(redir, e.data.size());
    redir.insert(redir.end(), e.data.begin(), e.data.end());
    Append(extra, Record5(0x05, redir));
    host = 1;
    attr = 0120777;
  } else if (e.unixMode) {
    host = 1;  // Unix: the attributes are a mode
    attr = (e.directory ? 0040000U : 0100000U) | *e.unixMode;
  }
  const std::uint64_t flags = (p.splitBefore ? kHflSplitBefore : 0) | (p.splitAfter ? kHflSplitAfter : 0);
  const std::uint64_t unp = e.directory ? 0 : e.declaredSize.value_or(e.data.size());
  std::optional<std::uint32_t> crc;
  // Directories and links have no data to check, so their headers carry no checksum.
  if (!e.directory && !e.symlink) {
    crc = PieceCrc(p);
  }
  const std::size_t dataSize = e.symlink ? 0 : p.size;
  Bytes out =
      Header5(2, flags, FileFields5(e.directory ? kFhflDirectory : 0, unp, attr, crc, host, e.name), extra, dataSize);
  if (!e.symlink) {
    out.insert(out.end(), e.data.begin() + static_cast<std::ptrdiff_t>(p.offset),
               e.data.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
  }
  return out;
}

Bytes Volume5(const RarSpec& spec, const std::vector<Piece>& pieces, bool volumes, std::size_t number, bool last) {
  Bytes out(kMark5.begin(), kMark5.end());
  Bytes main;
  std::uint64_t mainFlags = volumes ? 0x0001 : 0;
  // The first volume leaves its number out; the second carries 1, the third 2.
  if (volumes && number > 0) {
    mainFlags |= 0x0002;
  }
  PutVint(main, mainFlags);
  if (volumes && number > 0) {
    PutVint(main, number);
  }
  Append(out, Header5(1, 0, main, {}, std::nullopt));
  if (!spec.comment.empty() && number == 0) {
    const Bytes text(spec.comment.begin(), spec.comment.end());
    Append(out, Header5(3, 0, FileFields5(0, text.size(), 0, Crc(text), 0, "CMT"), {}, text.size()));
    Append(out, text);
  }
  for (const Piece& p : pieces) {
    Append(out, Piece5(p));
  }
  Bytes end;
  PutVint(end, last ? 0 : 0x0001);
  Append(out, Header5(5, 0, end, {}, std::nullopt));
  return out;
}

Bytes BuildVolume(RarVersion version, const RarSpec& spec, const std::vector<Piece>& pieces, bool volumes,
                  std::size_t number, bool last) {
  return version == RarVersion::Rar4 ? Volume4(spec, pieces, volumes, number == 0, last)
                                     : Volume5(spec, pieces, volumes, number, last);
}

}  // namespace

// The inversions at both ends let a result be passed back in as `crc` to go on with more data.
// Starting from 0, the text "123456789" gives 0xCBF43926.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction gives all ones when the low bit is set and 0 otherwise, so the polynomial
      // is applied without a branch.
      crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}

std::vector<std::uint8_t> BuildRar(RarVersion version, const RarSpec& spec) {
  std::vector<Piece> pieces;
  for (const RarEntry& e : spec.entries) {
    pieces.push_back({&e, 0, e.directory ? 0 : e.data.size(), false, false});
  }
  return BuildVolume(version, spec, pieces, false, 0, true);
}

// `partSize` limits the stored data alone; headers come on top. It must be above 0, or the loop
// would not advance. Entries of 10 and 3 bytes with a part size of 6 give volumes holding 6, then
// 4 and 2, then 1.
std::vector<std::vector<std::uint8_t>> BuildRarVolumes(RarVersion version, const RarSpec& spec, std::size_t partSize) {
  // Lay every entry's data end to end and cut it into volumes of partSize bytes.
  std::vector<std::vector<Piece>> volumes(1);
  std::size_t room = partSize;
  for (const RarEntry& e : spec.entries) {
    std::size_t offset = 0;
    // Runs at least once, so that an empty file still gets a piece and thus a header.
    do {
      // A new volume is opened only when another piece needs it, so data that ends exactly at a
      // boundary leaves no empty volume behind.
      if (room == 0) {
        volumes.emplace_back();
        room = partSize;
      }
      const std::size_t size = e.directory ? 0 : std::min(room, e.data.size() - offset);
      volumes.back().push_back({&e, offset, size, offset > 0, offset + size < e.data.size()});
      offset += size;
      room -= size;
    } while (offset < e.data.size());
  }
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    // Built after all the cutting, since only then is it known which volume is the last.
    out.push_back(BuildVolume(version, spec, volumes[i], true, i, i + 1 == volumes.size()));
  }
  return out;
}

}  // namespace kelvra::test
