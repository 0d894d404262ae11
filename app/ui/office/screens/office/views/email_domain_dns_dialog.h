#pragma once

// The dialogs of the practice's own sender domain and bank link: the DNS records to enter, the Cloudflare
// token, the choice of how to set the records and the free-mail notice.

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "platform/values/row.h"

class UrlLauncher;

// Where the Cloudflare token is made.
inline constexpr const char* kCloudflareTokenPage = "https://dash.cloudflare.com/profile/api-tokens";

// The explanation and one card per record, 8 apart, in a scrolling column.
class EmailDomainDnsRecordsView final : public QWidget {
    Q_OBJECT
public:
    explicit EmailDomainDnsRecordsView(const std::vector<Row>& records, QWidget* parent = nullptr);
};

QCoro::Task<void> showEmailDomainDnsDialog(QWidget* context, std::vector<Row> records);
// The pasted token, trimmed; none when cancelled.
QCoro::Task<std::optional<QString>> showCloudflareTokenDialog(QWidget* context, UrlLauncher* launcher);
// "manual", "cloudflare" or "later" (also when dismissed).
QCoro::Task<QString> showDnsSetupMethodDialog(QWidget* context);
QCoro::Task<void> showOwnDomainNeededDialog(QWidget* context);
