#pragma once

// The page behind the rail's "Nachrichten": held mails awaiting approval, sent e-mails (bulk sends as one
// entry), postal letters, patients' feedback and, for administrators, the settings with the e-mail
// templates. Rows open the correction dialog, the sent-mail detail or the letter detail.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/entities/email_template_definition.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/communication/communication_view_model.h"
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "platform/async/life_guard.h"

class ButtonSecondary;
class CatalogueTable;
class FieldText;
class MailHtmlView;
class PendingAppointmentMailsTab;
class QStackedWidget;
class QVBoxLayout;
class SectionFilterRow;
class TabBarBlurredLayout;
class WrapBox;

class CommunicationScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHelpScreenKey = QStringLiteral("nachrichten");

    struct Pages {
        std::function<QWidget*(SentEmailDetailScreen::Arguments)> sentEmailDetail;
        std::function<QWidget*(SentEmail email, QString patientName)> letterDetail;
        // The settings cards: the messaging switch, the automatic patient mails and the import of
        // unsubscribed addresses; none without.
        std::function<QWidget*()> killSwitch;
        std::function<QWidget*()> mailAutomation;
        std::function<QWidget*()> unsubscribeImport;
        std::function<QWidget*(SentEmail email, QString patientName)> pendingMail;
    };
    using Navigate = std::function<void(PageRouteInfo)>;
    using PushPage = std::function<void(QString name, std::function<QWidget*()> build)>;

    CommunicationScreen(std::shared_ptr<CommunicationViewModel> viewModel, Pages pages, QWidget* parent = nullptr);
    ~CommunicationScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    void setPushPage(PushPage pushPage) { pushPage_ = std::move(pushPage); }

    CommunicationViewModel& viewModel() const { return *viewModel_; }
    TabBarBlurredLayout* tabs() const { return tabs_; }
    // The identifiers of the tabs shown, in order.
    QStringList tabKeys() const;
    QList<DetailTabItem> tabItems() const;
    CatalogueTable* sentEmailTable() const { return sentTable_; }
    CatalogueTable* letterTable() const { return letterTable_; }
    CatalogueTable* feedbackTable() const { return feedbackTable_; }
    PendingAppointmentMailsTab* pendingMailsTab() const { return pendingMails_; }
    SectionFilterRow* letterFilterRow() const { return letterFilter_; }
    // Whether the e-mail tab shows its progress indicator.
    bool isSentEmailLoading() const;
    // Null while the templates load or for non-administrators.
    WrapBox* templateTiles() const { return templateTiles_; }

    // One tile per built-in template; a tap opens the template.
    QWidget* buildTemplateTile(const EmailTemplateDefinition& definition);
    QString resolveTemplateText(const EmailTemplateDefinition& definition) const;

    // The footer card: the rendered footer with "Footer bearbeiten", or the HTML field with its buttons.
    MailHtmlView* footerPreview() const { return footerPreview_; }
    FieldText* footerField() const { return footerField_; }
    ButtonSecondary* footerEditButton() const { return footerEdit_; }
    ButtonSecondary* footerSaveButton() const { return footerSave_; }
    ButtonSecondary* footerCancelButton() const { return footerCancel_; }
    bool isFooterEditing() const;

    // Row taps of the tables (positions among the rows shown).
    void tapSentEmail(int row);
    void tapLetter(int row);
    void openPendingMail(const SentEmail& email, const QString& patientName);
    void dismissFeedback(int row);

private:
    enum class Tab { freigabe, email, briefversand, feedback, einstellungen };
    QList<Tab> visibleTabs() const;
    void render();
    void rebuildTabs();
    QWidget* buildFreigabeTab();
    QWidget* buildEmailTab();
    QWidget* buildLetterTab();
    QWidget* buildFeedbackTab();
    QWidget* buildSettingsTab();
    void rebuildLetterFilter();
    void renderTemplates();
    QWidget* buildFooterSection();
    void renderFooter();
    QCoro::Task<void> correct(SentEmail email);
    void push(const QString& name, std::function<QWidget*()> build);
    const SentEmailListEntry* shownEntry(int row) const;

    std::shared_ptr<CommunicationViewModel> viewModel_;
    Pages pages_;
    Navigate navigate_;
    PushPage pushPage_;
    QVBoxLayout* frame_ = nullptr;
    TabBarBlurredLayout* tabs_ = nullptr;
    QList<Tab> builtTabs_;
    QWidget* freigabe_ = nullptr;
    PendingAppointmentMailsTab* pendingMails_ = nullptr;
    QWidget* email_ = nullptr;
    QStackedWidget* emailStack_ = nullptr;
    CatalogueTable* sentTable_ = nullptr;
    QWidget* letters_ = nullptr;
    QVBoxLayout* letterColumn_ = nullptr;
    SectionFilterRow* letterFilter_ = nullptr;
    QSet<QString> builtFilterKeys_;
    CatalogueTable* letterTable_ = nullptr;
    QWidget* feedback_ = nullptr;
    QStackedWidget* feedbackStack_ = nullptr;
    CatalogueTable* feedbackTable_ = nullptr;
    QWidget* settings_ = nullptr;
    QStackedWidget* templateStack_ = nullptr;
    WrapBox* templateTiles_ = nullptr;
    QStackedWidget* footerStack_ = nullptr;
    MailHtmlView* footerPreview_ = nullptr;
    ButtonSecondary* footerEdit_ = nullptr;
    FieldText* footerField_ = nullptr;
    ButtonSecondary* footerSave_ = nullptr;
    ButtonSecondary* footerCancel_ = nullptr;
    QString shownFooter_;
    // What the tables show now.
    std::vector<int> shownEntries_;
    std::vector<LetterListEntry> shownLetters_;
    std::vector<PatientReviewFeedbackEntry> shownFeedback_;
    LifeGuard life_;
};
