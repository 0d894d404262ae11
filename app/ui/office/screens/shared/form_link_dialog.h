#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The questionnaire link with its QR code ("Fragebogen-Link", "Link kopieren" / "Schließen"), asked on the
// appointment page and the patient page alike. True when the user chose to copy the link.
QCoro::Task<bool> showFormLinkDialog(QWidget* parent, QString url);
