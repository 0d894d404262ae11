#pragma once

// Recording stand-ins for the outside actions widgets trigger: addresses opened and haptic impulses given.

#include <utility>
#include <vector>

#include <QString>
#include <QUrl>

#include "platform/haptics/haptics.h"
#include "platform/launch/url_launcher.h"

class RecordingUrlLauncher final : public UrlLauncher {
public:
    std::vector<std::pair<QUrl, Mode>> opened;
    // What open() answers: false plays a system on which no application takes the address.
    bool succeeds = true;

    bool open(const QUrl& url, Mode mode) override
    {
        opened.emplace_back(url, mode);
        return succeeds;
    }
};

class RecordingHaptics final : public Haptics {
public:
    // "medium" and "selection", in order.
    std::vector<QString> impulses;

    void mediumImpact() override { impulses.emplace_back(QStringLiteral("medium")); }
    void selectionClick() override { impulses.emplace_back(QStringLiteral("selection")); }
};
