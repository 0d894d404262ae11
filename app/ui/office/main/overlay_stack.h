#pragma once

// The full-screen layers over the routed application, each in its fixed place. Every layer fills the
// stack; a later place lies above an earlier one, so what the user sees, from the top: the forced-update
// screen, the data-import screen, the onboarding wizard, the lock screen, then the page (under the
// screen-capture layer, with the sync layer). A shown layer covers everything below it and takes all
// input; a layer that has nothing to show hides itself.

#include <array>

#include <QPointer>
#include <QWidget>

class OverlayStack final : public QWidget {
    Q_OBJECT
public:
    // From the bottom up.
    enum class Place { page, appLock, onboarding, importMode, forceUpdate };

    explicit OverlayStack(QWidget* parent = nullptr);

    // Puts `layer` (taken as a child) into its place, replacing what was there.
    void setLayer(Place place, QWidget* layer);
    QWidget* layer(Place place) const { return layers_[std::size_t(place)]; }
    // The shown layer that lies on top, or null when only the page shows.
    QWidget* topmostCover() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restack();

    std::array<QPointer<QWidget>, 5> layers_;
};
