// The few calls that differ between operating systems, each implemented once
// for POSIX systems (system_posix.cpp) and once for Windows (system_win.cpp),
// so that no other file needs a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace sys {

// This process's id and the machine's name ("" when unknown).
long ProcessId();
std::string HostName();
bool StderrIsTerminal();
// The local time of t.
std::tm LocalTime(std::time_t t);

// Writes what the system holds of f's data to the disk; false when that fails.
bool SyncFile(std::FILE* f);
// Moves f to byte offset from the start, also beyond 2 GB where long has 32
// bits (Windows); false when the system refuses.
bool SeekTo(std::FILE* f, std::uint64_t offset);

// A read-only mapping of length bytes of f from offset: base and mapped are
// what UnmapFileRange takes, data points at the byte at offset. False where
// the system or the file does not allow it (the caller reads a stream).
bool MapFileRange(std::FILE* f, std::uint64_t offset, std::uint64_t length, void*& base,
                  std::uint64_t& mapped, const unsigned char*& data);
void UnmapFileRange(void* base, std::uint64_t mapped);

// Large sample arrays. AllocateAligned: bytes on a 2 MB boundary with huge
// pages asked for, nullptr where that is not available (the caller then uses
// malloc; std::free releases either). AllocateZeroedPages: fresh zero pages
// not yet touched, with mapped the size to hand ReleaseZeroedPages; nullptr
// where not available (the caller then uses calloc).
void* AllocateAligned(std::size_t bytes);
void* AllocateZeroedPages(std::size_t bytes, std::size_t& mapped);
void ReleaseZeroedPages(void* p, std::size_t mapped) noexcept;

}  // namespace sys
