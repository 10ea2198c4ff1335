#pragma once
// Status values shared by every operation: 0 is success, a positive value is a
// runtime error number from the table below (or a message index where an
// operation says so), negative values are an operation's own verdicts.

#include <cstdint>
#include <string_view>

namespace keymill {

using Status = int32_t;

namespace err {
inline constexpr Status kOk = 0;
inline constexpr Status kIllegalCall = 5;
inline constexpr Status kOverflow = 6;
inline constexpr Status kOutOfMemory = 7;
inline constexpr Status kOutOfRange = 9;
inline constexpr Status kDivisionByZero = 11;
inline constexpr Status kDeviceTimeout = 24;
inline constexpr Status kInternal = 51;
inline constexpr Status kBadFileNameOrNumber = 52;
inline constexpr Status kFileNotFound = 53;
inline constexpr Status kBadFileMode = 54;
inline constexpr Status kFileIsOpen = 55;
inline constexpr Status kDeviceIo = 57;
inline constexpr Status kFileExists = 58;
inline constexpr Status kDiskFull = 61;
inline constexpr Status kInputPastEnd = 62;
inline constexpr Status kBadRecordNumber = 63;
inline constexpr Status kBadFileName = 64;
inline constexpr Status kTooManyFiles = 67;
inline constexpr Status kDeviceUnavailable = 68;
inline constexpr Status kCommError = 69;
inline constexpr Status kPermissionDenied = 70;
inline constexpr Status kDiskNotReady = 71;
inline constexpr Status kDiskMedia = 72;
inline constexpr Status kRenameAcrossDisks = 74;
inline constexpr Status kPathFileAccess = 75;
inline constexpr Status kPathNotFound = 76;
inline constexpr Status kObject = 99;
}  // namespace err

// The text of a runtime error number; numbers 1..255 that have no text give "".
constexpr std::string_view ErrorText(Status status) {
    switch (status) {
        case 0: return "No Error";
        case 5: return "Illegal function call";
        case 6: return "Overflow";
        case 7: return "Out of memory";
        case 9: return "Subscript/Pointer out of range";
        case 11: return "Division by zero";
        case 24: return "Device timeout";
        case 51: return "Internal error";
        case 52: return "Bad file name or number";
        case 53: return "File not found";
        case 54: return "Bad file mode";
        case 55: return "File is open";
        case 57: return "Device I/O error";
        case 58: return "File already exists";
        case 61: return "Disk full";
        case 62: return "Input past end";
        case 63: return "Bad record number";
        case 64: return "Bad file name";
        case 67: return "Too many files";
        case 68: return "Device unavailable";
        case 69: return "Comm error";
        case 70: return "Permission denied";
        case 71: return "Disk not ready";
        case 72: return "Disk media error";
        case 74: return "Rename across disks";
        case 75: return "Path/file access error";
        case 76: return "Path not found";
        case 99: return "Object error";
        default: return "";
    }
}

}  // namespace keymill
