/*
 * Wraps an outlined button whose press hands the stored table name and record id to the caller's
 * callback, and hides the whole widget from users who may not see the history.
 */
#include "app/ui/office/screens/shared/history/record_history_button.h"

#include <QVBoxLayout>

#include "app/ui/shared/views/buttons/buttons.h"

using namespace Qt::StringLiterals;

RecordHistoryButton::RecordHistoryButton(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    button_ = new ButtonOutlined(u"Historie"_s,
                                 {.onPressed =
                                      [this] {
                                          // Reads options_ at the moment of the press, so an id
                                          // set later through setRecordId() is used.
                                          if (options_.open)
                                              options_.open(options_.tableName, options_.recordId);
                                      },
                                  .icon = Symbol{0xE889}},
                                 Scheduler::system(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    setCanViewHistory(options_.canViewHistory);
}

void RecordHistoryButton::setCanViewHistory(bool canViewHistory)
{
    options_.canViewHistory = canViewHistory;
    setVisible(canViewHistory);
}
