#pragma once

#include <QObject>

// The selected tab shared by a tab bar and the views it switches: the bar that is tapped, the stacked
// views and the listeners all follow it. A switch takes effect at once, so every change is a settled one.
class TabController final : public QObject {
    Q_OBJECT
public:
    // `initialIndex` is clamped into 0 … length − 1.
    TabController(int length, int initialIndex = 0, QObject* parent = nullptr);

    int length() const { return length_; }
    int index() const { return index_; }
    // Selects `index` (out-of-range indexes are ignored); announces only a change.
    void animateTo(int index);

    static int clampIndex(int index, int length);

signals:
    void indexChanged(int index);

private:
    int length_;
    int index_;
};
