#pragma once

// The two link tiles of the master data: the practice's own sender domain (in "Kontaktdaten") and the
// bank link (in "Rechnungsdaten"). Each shows a status pill, a description and the buttons of its state;
// the state is read from the practice row, the actions belong to the view model.

#include <functional>
#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/data/entities/office.h"

class QVBoxLayout;

struct LinkStatusView {
    QString pill;
    QColor color;
    QString description;
    bool operator==(const LinkStatusView&) const = default;
};

// "connected", "pending" (with or without Cloudflare), "error", anything else.
LinkStatusView emailDomainStatusView(const std::optional<QString>& status, bool cloudflareUsed);
// Connected, pending (`pending`: started less than 48 hours ago), "error", anything else, in this order.
LinkStatusView bankStatusView(const std::optional<QString>& status, bool pending);

class EmailDomainTile final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<QString> status;
        std::optional<QString> domain;
        bool connecting = false;
        bool cloudflareUsed = false;
        bool hasDnsRecords = false;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void()> onConnect;
        std::function<void()> onShowDns;
        std::function<void()> onDisconnect;
    };

    explicit EmailDomainTile(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);

private:
    void rebuild();

    Callbacks callbacks_;
    std::optional<Values> values_;
    QVBoxLayout* layout_ = nullptr;
};

class BankLinkTile final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<QString> status;
        bool pending = false;
        bool connecting = false;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void()> onConnect;
        std::function<void()> onDisconnect;
    };

    explicit BankLinkTile(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);

private:
    void rebuild();

    Callbacks callbacks_;
    std::optional<Values> values_;
    QVBoxLayout* layout_ = nullptr;
};
