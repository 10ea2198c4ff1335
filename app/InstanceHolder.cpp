/*
 * Writes and reads the lock file's two-line record and turns it into the message shown by a second
 * start.
 */
#include "app/InstanceHolder.h"

#include "platform/Utf8Path.h"

namespace keymill {

std::string InstanceHolderRecord(std::string_view frontEnd, const std::filesystem::path& folder) {
    return std::string(frontEnd) + '\n' + Utf8FromPath(folder) + '\n';
}

InstanceHolder ParseInstanceHolder(std::string_view record) {
    InstanceHolder holder;
    // Example: "keymill\nF\n" gives front end "keymill" and folder "F". When there is no second
    // newline, the folder runs to the end of the record.
    const std::size_t end = record.find('\n');
    if (end == std::string_view::npos) {
        return holder;  // nothing, or a record cut short: said nothing
    }
    holder.frontEnd = std::string(record.substr(0, end));
    std::string_view rest = record.substr(end + 1);
    holder.folder = std::string(rest.substr(0, rest.find('\n')));
    return holder;
}

std::string AlreadyRunningText(const InstanceHolder& holder) {
    std::string who;
    // A front end that is neither known name gets the generic sentence. The CR starts a new line
    // in the message box before the request to wait.
    if (holder.frontEnd == kGenerateFrontEnd) {
        who = "keymill-cli generate is making a new PAD";
    } else if (holder.frontEnd == kWizardFrontEnd) {
        who = "The Keymill wizard is running";
    } else {
        who = "Keymill is running";
    }
    if (!holder.folder.empty()) {
        who += " for the installation in " + holder.folder;
    }
    return who + ".\rOnly one can work at a time: please start Keymill again when it has finished.";
}

}  // namespace keymill
