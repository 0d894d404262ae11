/*
 * Asks the user to compare a server's fingerprint with the one printed on the server and reports
 * the answer as a bool. The fingerprint is broken into lines first, and a window is looked up when
 * the caller names none. Every outcome but an explicit yes counts as no.
 */
#include "app/ui/office/screens/login/server_fingerprint_dialog.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/views/dialogs/dialogs.h"

using namespace Qt::StringLiterals;

namespace {

QWidget* windowToAskIn()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // With no active window, for example while another program has the focus, the first visible
    // top-level window that is not a menu serves.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !widget->inherits("QMenu"))
            return widget;
    }
    return nullptr;
}

} // namespace

QString groupedFingerprint(const QString& fingerprint)
{
    const QStringList pairs = fingerprint.split(u':');
    QStringList groups;
    // Twenty pairs give lines of 8, 8 and 4: mid() stops at the end of the list, so a short last
    // group is fine.
    for (qsizetype i = 0; i < pairs.size(); i += 8)
        groups << pairs.mid(i, 8).join(u':');
    return groups.join(u'\n');
}

QCoro::Task<bool> confirmServerFingerprint(QString fingerprint, QWidget* context)
{
    QPointer<QWidget> parent = context ? context : windowToAskIn();
    if (!parent)
        co_return false;
    DialogAlert::Options options;
    options.title = u"Praxisserver prüfen"_s;
    options.message = u"Fingerabdruck des Praxisservers:\n%1\n\nVergleiche ihn mit dem Fingerabdruck, den „lumrik-server "
                      "--setup“ auf dem Praxisserver ausgegeben hat. Melde dich nur an, wenn beide gleich sind; dieses "
                      "Gerät merkt sich den Server dann."_s.arg(groupedFingerprint(fingerprint));
    options.primaryLabel = u"Stimmt überein"_s;
    options.cancelLabel = u"Abbrechen"_s;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(parent, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // A dialog that ends without an answer yields an empty optional, which counts as a refusal.
    co_return answer.value_or(false);
}
