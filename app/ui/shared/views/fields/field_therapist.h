#pragma once

// Picking the therapist: an underlined box with the therapist's name that opens a list of therapist
// pills under itself; read-only, the name under the label. With autoOpen the list opens by itself once
// the field is shown, and the owner hears of it through onAutoOpened (to reset its request).

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/field_services.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "platform/async/life_guard.h"

class FieldDecorator;

struct FieldTherapistOptions {
    QString label = QStringLiteral("Therapeut");
    std::optional<Therapist> therapist;
    QList<Therapist> therapists;
    std::function<void(const Therapist&)> onSelected;
    bool readOnly = false;
    bool autoOpen = false;
    // The field stands on the primary colour (a dark card) and uses light colours.
    bool onPrimary = false;
    std::function<void()> onAutoOpened;
};

class FieldTherapist final : public ClickableSurface {
    Q_OBJECT
public:
    using Options = FieldTherapistOptions;

    static constexpr int kMaxListHeight = 400;

    explicit FieldTherapist(Options options, FieldServices services = {}, QWidget* parent = nullptr);
    ~FieldTherapist() override;

    void update(Options options);
    // Opens the list under the field; nothing when the field is not laid out.
    void openPicker();
    PopupLayer* picker() const { return picker_.data(); }
    FieldDecorator* decorator() const { return decorator_; }
    QString shownText() const;

private:
    void build();
    void scheduleAutoOpen();

    Options options_;
    FieldServices services_;
    QWidget* face_ = nullptr;
    FieldDecorator* decorator_ = nullptr;
    QPointer<PopupLayer> picker_;
    LifeGuard alive_;
};
