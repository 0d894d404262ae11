#pragma once

// Reads a paper anamnesis form into fields: the capture tabs (photo, scan, file) while idle; while the
// analysis runs, the picture with a scanning sweep over it, or a spinner for a PDF. It closes with the
// result once fields or skipped questions came back, and goes back to idle with a toast otherwise. A
// result arriving after the dialog closed is ignored.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "app/data/services/questionnaire/anamnesis_form_import_helper.h"
#include "app/ui/shared/views/capture/capture_tabs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/async/life_guard.h"

class FilePicker;
class QLabel;
class QStackedWidget;
class ToastService;
class BaseText;

// The moving line drawn over the picture while it is read.
class AnamnesisScanSweep final : public QWidget {
    Q_OBJECT
public:
    explicit AnamnesisScanSweep(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int timer_ = 0;
    int phase_ = 0;
};

class AnamnesisFormImportDialog final : public QWidget {
    Q_OBJECT
public:
    static const QString kIdleText;
    static const QString kAnalysingText;
    static const QString kFailedText;
    static const QString kNothingFoundText;

    struct Dependencies {
        std::shared_ptr<AnamnesisFormImportHelper> helper;
        std::shared_ptr<FilePicker> files;
        std::shared_ptr<ToastService> toasts;
        CaptureTabsDependencies capture;
        // The capture as given when none.
        std::function<QCoro::Task<FlippedImage>(QByteArray bytes)> correctMirroring;
    };

    AnamnesisFormImportDialog(Dependencies dependencies, AnamnesisFormImportHelper::IdFor idFor,
                              bool skipComplaintQuestions, DialogClose<AnamnesisFormImportResult> close,
                              QWidget* parent = nullptr);
    ~AnamnesisFormImportDialog() override;

    // Shows the dialog full-screen and answers its result.
    static QCoro::Task<std::optional<AnamnesisFormImportResult>> show(QWidget* context, Dependencies dependencies,
                                                                      AnamnesisFormImportHelper::IdFor idFor,
                                                                      bool skipComplaintQuestions);

    bool isAnalysing() const { return analysing_; }
    // The picture being read; null for a PDF.
    QImage shownImage() const { return image_; }
    CaptureTabs* captureTabs() const { return tabs_; }
    QString headText() const;

    QCoro::Task<void> pickFile();
    QCoro::Task<void> onCaptured(QByteArray image);

private:
    void showIdle();
    void showAnalysing(const QByteArray& image);
    // True when the dialog closed with the result.
    bool handleResult(const std::optional<AnamnesisFormImportResult>& result);

    Dependencies dependencies_;
    AnamnesisFormImportHelper::IdFor idFor_;
    bool skipComplaintQuestions_;
    DialogClose<AnamnesisFormImportResult> close_;
    bool analysing_ = false;
    QImage image_;
    BaseText* headText_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    CaptureTabs* tabs_ = nullptr;
    QWidget* analysingImage_ = nullptr;
    QLabel* picture_ = nullptr;
    QWidget* analysingPdf_ = nullptr;
    LifeGuard life_;
};
