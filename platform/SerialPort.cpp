// What a serial port checks before the system is asked, the same everywhere;
// the opening itself is in SerialPortCalls.h.
#include "platform/SerialPort.h"

#include "platform/SerialPortCalls.h"

namespace keymill {

SerialPort::~SerialPort() {
    if (handle_ != kNoNativeHandle) {
        (void)Close();
    }
}

Status SerialPort::Open(const std::string& path) {
    if (handle_ != kNoNativeHandle) {
        return err::kFileIsOpen;
    }
    if (path.empty()) {
        return err::kFileNotFound;
    }
    return OpenSerialLine(path, handle_);
}

}  // namespace keymill
