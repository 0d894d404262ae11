#pragma once

// The "Praxis" tab: the practice's sections one under the other on a scrolling page. For now it holds the
// meetings; further sections are added with addSection.

#include <memory>

#include <QWidget>

#include "app/ui/office/screens/office/office_view_model.h"

class MeetingsSection;
class QVBoxLayout;

class OfficeScreen final : public QWidget {
    Q_OBJECT
public:
    explicit OfficeScreen(std::shared_ptr<OfficeViewModel> viewModel, QWidget* parent = nullptr);
    ~OfficeScreen() override;

    OfficeViewModel& viewModel() const { return *viewModel_; }
    MeetingsSection* meetingsSection() const { return meetings_; }
    // Appends a section under the ones shown.
    void addSection(QWidget* section);

private:
    void render();

    std::shared_ptr<OfficeViewModel> viewModel_;
    QVBoxLayout* sections_ = nullptr;
    MeetingsSection* meetings_ = nullptr;
};
