#pragma once

// "Historie" on a record's page: an outlined button that opens the change history of one record. Shows
// nothing for a user without the right to see the history.

#include <functional>

#include <QString>
#include <QWidget>

class ButtonOutlined;

class RecordHistoryButton final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString tableName;
        qint64 recordId = 0;
        // The user's right to see the history (OfficePermission::viewHistory).
        bool canViewHistory = false;
        // Opens the history of the table's record.
        std::function<void(const QString& tableName, qint64 recordId)> open;
    };

    explicit RecordHistoryButton(Options options, QWidget* parent = nullptr);

    void setCanViewHistory(bool canViewHistory);
    void setRecordId(qint64 recordId) { options_.recordId = recordId; }
    ButtonOutlined* button() const { return button_; }

private:
    Options options_;
    ButtonOutlined* button_ = nullptr;
};
