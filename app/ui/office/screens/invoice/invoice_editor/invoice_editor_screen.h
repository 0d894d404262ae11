#pragma once

// The invoice being prepared as paper: the patient's header with the pill "Abrechenbar", one A4 sheet
// per page spec with the positions editable in place, the prescription's scan and "Ohne Rechnung
// abschließen"; the toolbar "Rechnung erstellen" with "Rechnung final erstellen", "Zum Rezept" and "Zum
// Patienten". The screen decides nothing: it renders the view model and runs the dialogs of the flows.
//
// Decided: the kit's detail frame takes its bar buttons when it is made, so the frame is made anew when a
// button's label or enablement changes; the body with the sheets is one persistent widget handed from
// frame to frame, so a position being typed in the add row survives every change around it.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_view_model.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class InvoiceEditorPage;
class PatientHeader;
class SupabaseImage;
class QLabel;
class QVBoxLayout;

class InvoiceEditorScreen final : public QWidget {
    Q_OBJECT
public:
    // The dialogs the flows ask; the kit's dialogs by default, answered in tests.
    struct Prompts {
        std::function<QCoro::Task<bool>(QWidget* context, DialogAlert::Options options)> confirm;
        std::function<QCoro::Task<bool>(QWidget* context)> discardChanges;
        std::function<QCoro::Task<std::optional<InvoiceItemDialogResult>>(QWidget* context,
                                                                          std::optional<InvoiceLineDraft> initial)>
            editItem;
        std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate initial, QDate first, QDate last)> pickDate;
    };
    using Navigate = std::function<void(PageRouteInfo)>;

    explicit InvoiceEditorScreen(std::shared_ptr<InvoiceEditorViewModel> viewModel, QWidget* parent = nullptr);
    ~InvoiceEditorScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    // Opens a therapist's page by id; openTherapistDetailById when none is set.
    void setOpenTherapist(std::function<void(qint64 therapistId)> open) { openTherapist_ = std::move(open); }
    void setClosePage(std::function<void()> close) { closePage_ = std::move(close); }
    void setPrompts(Prompts prompts);

    InvoiceEditorViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const;
    std::vector<InvoiceEditorPage*> pages() const { return pages_; }
    // The toolbar's labels as they read now, left to right, and whether the primary action is enabled.
    QStringList actionLabels() const { return actionLabels_; }
    bool primaryActionEnabled() const { return primaryEnabled_; }
    // The patient's header in the toolbar; null until the patient record is loaded.
    PatientHeader* header() const;
    QString headerTitle() const;
    QWidget* closeWithoutInvoiceButton() const { return closeButton_; }
    // The prescription's scan below the sheets; hidden without one.
    SupabaseImage* scanImage() const { return scanImage_; }

    void render();
    // The flows.
    void openPracticeMasterData();
    QCoro::Task<void> confirmAndCreate();
    QCoro::Task<void> confirmCloseWithoutInvoice();
    QCoro::Task<void> openItemDialog(std::optional<int> index);
    QCoro::Task<void> pickServiceDate(int index);
    // Back: asks before unsaved positions are dropped.
    QCoro::Task<void> tryBack();

private:
    void go(PageRouteInfo route);
    void closePage();
    void renderFrame();
    void renderBody();
    void showMissingAddressDialog();
    QString headerKey() const;
    PatientHeader* buildHeader();
    std::vector<std::pair<QString, std::function<void()>>> wantedActions() const;

    std::shared_ptr<InvoiceEditorViewModel> viewModel_;
    Navigate navigate_;
    std::function<void(qint64)> openTherapist_;
    std::function<void()> closePage_;
    Prompts prompts_;
    LifeGuard alive_;
    NextTurnRender nextRender_{this, [this] { render(); }};
    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> frame_;
    QString frameKey_;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QPointer<PatientHeader> header_;
    QWidget* loading_ = nullptr;
    QWidget* pagesBox_ = nullptr;
    QVBoxLayout* pagesLayout_ = nullptr;
    std::vector<InvoiceEditorPage*> pages_;
    QWidget* scanSection_ = nullptr;
    SupabaseImage* scanImage_ = nullptr;
    QWidget* closeButton_ = nullptr;
    QStringList actionLabels_;
    bool primaryEnabled_ = false;
};
