#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/shared/service_block_item_draft.h"

class QCheckBox;
class QLineEdit;

// The content of "Position bearbeiten": the position's title and name, its price and the analogous flag.
class HeilpraktikerItemDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    explicit HeilpraktikerItemDialog(ServiceBlockItemDraft item, QWidget* parent = nullptr);

    QLineEdit* priceField() const { return price_; }
    QCheckBox* analogBox() const { return analog_; }
    // The item with the typed price (0 for a text that gives no number) and the flag.
    ServiceBlockItemDraft edited() const;

    // The edited item after "Speichern", none after "Abbrechen".
    static QCoro::Task<std::optional<ServiceBlockItemDraft>> show(QWidget* context, ServiceBlockItemDraft item);

private:
    ServiceBlockItemDraft item_;
    QLineEdit* price_ = nullptr;
    QCheckBox* analog_ = nullptr;
};
