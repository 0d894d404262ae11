#include "platform/launch/url_launcher.h"

#include <QDesktopServices>

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    // A desktop opens every address outside the program; both modes are the same here.
    bool open(const QUrl& url, Mode) override { return QDesktopServices::openUrl(url); }
};

} // namespace

UrlLauncher& UrlLauncher::system()
{
    static DesktopUrlLauncher launcher;
    return launcher;
}
