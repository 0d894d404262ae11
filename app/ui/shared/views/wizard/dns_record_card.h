#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/fields/field_services.h"
#include "platform/values/row.h"

class KitButton;

// One DNS record the practice enters at its domain provider: "Typ" (in capitals), "Name", "Wert" and, when
// given, "Priorität", each with a button that copies it. Black text on a primary tint with `dark` (on a
// light card), else white on a white tint.
class DnsRecordCard final : public QWidget {
    Q_OBJECT
public:
    DnsRecordCard(Row record, bool dark, FieldServices services = {}, QWidget* parent = nullptr);

    // The record's value under `key` as text; "" when missing or null.
    QString string(const char* key) const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Row record_;
    bool dark_;
};

// One labelled, copyable line of the DNS card: the label and ":" in a 74 wide box, the value as
// selectable monospace text, and a copy button that puts the value on the clipboard and toasts
// "<label> kopiert.". Takes no space with an empty value.
class CopyableField final : public QWidget {
    Q_OBJECT
public:
    CopyableField(const QString& label, const QString& value, const QColor& color, FieldServices services = {},
                  QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString value() const { return value_; }
    KitButton* copyButton() const { return copy_; }

private:
    QString label_;
    QString value_;
    KitButton* copy_ = nullptr;
};
