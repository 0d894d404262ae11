#pragma once

// The tab the help assistant asked to be shown: one process-wide pending target (a screen key and a tab
// key). A screen with tabs looks its own keys up, jumps there and clears the request.

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/reactive/change_notifier.h"

struct HelpTabTarget {
    std::optional<QString> screenKey;
    QString tabKey;

    bool operator==(const HelpTabTarget&) const = default;
};

class HelpTabRequest {
public:
    static ValueNotifier<std::optional<HelpTabTarget>>& pending();

    // Stores the target as pending and answers it.
    static HelpTabTarget request(std::optional<QString> screenKey, QString tabKey);
    // The position of the pending tab key among `tabKeys`; none when nothing is pending, an argument is
    // missing, the pending screen key is another one, or the tab key is not among them.
    static std::optional<int> indexFor(const std::optional<QString>& screenKey, const std::optional<QStringList>& tabKeys);
    static void clear();
};
