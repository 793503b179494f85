#include "ui/show_dir.h"

#include <exception>
#include <system_error>

#include "support/error_reporter.h"
#include "ui/dialogs.h"

namespace twinmere {

QString GetDir(UserDialogs& dialogs, ErrorReporter& reporter, QWidget* owner,
               const QString& title) {
    try {
        return dialogs.PickFolder(owner, title);
    } catch (const std::system_error& e) {
        reporter.ReportError("showdir", "GetDir", e.code().value(), e.what());
    } catch (const std::exception& e) {
        reporter.ReportError("showdir", "GetDir", 0, e.what());
    }
    return {};
}

}  // namespace twinmere
