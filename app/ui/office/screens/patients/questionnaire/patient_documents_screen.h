#pragma once

// The documents page of the questionnaire: the papers to sign in a list the patient reads to the end, the
// signature panel pinned over its foot, and the page bar whose primary action saves and goes on to the
// master data (or finishes). When nothing needs signing the page shows a spinner and goes on by itself.

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/shared/patient_documents_view_model.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class QLabel;
class QStackedWidget;
class ReadToEndListView;
class SignatureSection;
class QVBoxLayout;

class PatientDocumentsScreen final : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<QString(const QString& informal, const QString& formal)>;
    struct Navigation {
        // Opens a page on top and answers its result; the router's push when none.
        std::function<QCoro::Task<std::optional<QVariant>>(PageRouteInfo)> push;
        // Closes this page with a result; the router's pop when none.
        std::function<void(std::optional<QVariant>)> complete;
    };

    PatientDocumentsScreen(std::shared_ptr<PatientDocumentsViewModel> viewModel, PatientDocumentsRouteArgs args,
                           Pick pick = {}, Navigation navigation = {}, QWidget* parent = nullptr);
    ~PatientDocumentsScreen() override;

    PatientDocumentsViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    QString title() const;
    // The reason the primary action is disabled, as shown; empty when it is enabled or no reason shows.
    QString disabledReason() const;
    bool primaryEnabled() const;
    QString primaryLabel() const;
    bool showsSpinner() const;
    ReadToEndListView* list() const { return list_; }
    SignatureSection* signatureSection() const { return signature_; }

    // The page bar's actions.
    void onFertig();
    void onCancel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> save();
    QCoro::Task<void> confirmCancel();
    void render();
    void rebuildList();
    void renderBar();
    void placeSignature();
    QString pick(const QString& informal, const QString& formal) const;
    void complete(std::optional<QVariant> result);

    std::shared_ptr<PatientDocumentsViewModel> viewModel_;
    PatientDocumentsRouteArgs args_;
    Pick pick_;
    Navigation navigation_;
    DetailScreen* frame_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* listHostLayout_ = nullptr;
    ReadToEndListView* list_ = nullptr;
    SignatureSection* signature_ = nullptr;
    QLabel* reasonLabel_ = nullptr;
    // What the list shows now: pages, texts, fee rows, place and signature.
    QString listKey_;
    std::optional<std::tuple<QString, bool, QString, QString>> barBuiltFor_;
    bool saving_ = false;
    bool finished_ = false;
    bool popHookInstalled_ = false;
    LifeGuard life_;
};
