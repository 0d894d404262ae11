/*
 * Builds a settings form from a list of ScannerOption and reports edits, scan requests and closing
 * as signals, without calling the scanner itself. setOptions() compares a key of the new list with
 * the last one: if they match, updateValues() writes into the existing controls, otherwise
 * rebuild() empties both forms and has controlFor() make new controls. A control is found again by
 * its object name, which is the option's name. Values set by the program go through
 * setControlValue(), which blocks signals, so they do not come back as edits. updateEnabled()
 * derives what is usable from scanning_ and each control's "settable" property.
 */
#include "runner/scanner/scan_window.h"

#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// SANE's well-known option names. These three go to the main form and are kept out of the advanced
// one.
const QString kSource = QStringLiteral("source");
const QString kMode = QStringLiteral("mode");
const QString kResolution = QStringLiteral("resolution");

bool isMainOption(const QString& name)
{
    return name == kSource || name == kMode || name == kResolution;
}

// Any name but the first two gets the label for resolution, so call it only with names
// isMainOption() accepts.
QString mainLabel(const QString& name)
{
    if (name == kSource)
        return QStringLiteral("Quelle");
    if (name == kMode)
        return QStringLiteral("Modus");
    return QStringLiteral("Auflösung");
}

// German names for the values scanners commonly offer; others are shown as the scanner names them.
QString displayText(const QString& value)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("Color"), QStringLiteral("Farbe")},
        {QStringLiteral("Gray"), QStringLiteral("Graustufen")},
        {QStringLiteral("Lineart"), QStringLiteral("Schwarzweiß")},
        {QStringLiteral("Halftone"), QStringLiteral("Raster")},
        {QStringLiteral("Flatbed"), QStringLiteral("Flachbett")},
        {QStringLiteral("ADF"), QStringLiteral("Automatischer Einzug")},
        {QStringLiteral("Automatic Document Feeder"), QStringLiteral("Automatischer Einzug")},
        {QStringLiteral("ADF Duplex"), QStringLiteral("Automatischer Einzug, beidseitig")},
    };
    // Only the shown text is translated; controlFor() keeps the scanner's own word as item data
    // and reports that.
    return names.value(value, value);
}

// Up to six significant digits with a German decimal comma: 25.4 and " mm" give "25,4 mm".
QString numberText(double value, const QString& unit)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(value, 'g', 6) + unit;
}

// What the window offers: single values the user may set (and group headings); arrays and buttons not.
bool isShown(const ScannerOption& option)
{
    // Headings pass without further tests; rebuild() decides whether one really appears.
    if (option.kind == ScannerOption::Kind::group)
        return true;
    // Without a name an option could be neither reported in optionEdited nor found again by
    // updateValues().
    return option.active && option.valueCount == 1 && option.kind != ScannerOption::Kind::button
           && !option.name.isEmpty();
}

// Describes the controls the form needs. Current values are left out, so a changed value alone
// does not cause a rebuild, while an option that becomes active or inactive does, since only shown
// options add to the key.
QString layoutKeyOf(const QList<ScannerOption>& options)
{
    QString key;
    for (const ScannerOption& option : options) {
        if (!isShown(option))
            continue;
        key += option.name + QLatin1Char('|') + option.title + QLatin1Char('|') + QString::number(int(option.kind))
               + QLatin1Char('|') + QString::number(option.settable) + QLatin1Char('|') + option.texts.join(u',')
               + QLatin1Char('|') + QString::number(option.numbers.size()) + QLatin1Char('|')
               + QString::number(option.minimum) + QLatin1Char('|') + QString::number(option.maximum) + QLatin1Char(';');
    }
    return key;
}

void setControlValue(QWidget* control, const QVariant& value)
{
    // Without the blocker a spin box or check box would report the scanner's own value back as an
    // edit by the user.
    const QSignalBlocker blocker(control);
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(value.toBool());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        int index = combo->findData(value);
        // Numbers from a list are stored as double, so a value without an exact match is compared
        // again with a small tolerance. The type check keeps text items out of it.
        if (index < 0 && value.canConvert<double>()) {
            for (int i = 0; i < combo->count(); ++i) {
                if (combo->itemData(i).typeId() == QMetaType::Double
                    && std::abs(combo->itemData(i).toDouble() - value.toDouble()) < 1e-9)
                    index = i;
            }
        }
        // A value that is not in the list gives -1, which shows an empty selection instead of a
        // wrong one.
        combo->setCurrentIndex(index);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(qRound(value.toDouble()));
    } else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(control)) {
        // The box rounds to its two decimals and keeps to its range: 215.872 shows as 215.87.
        decimal->setValue(value.toDouble());
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(value.toString());
    }
}

} // namespace

ScanWindow::ScanWindow(const QString& scannerName) : QWidget(nullptr)
{
    setObjectName(QStringLiteral("ScanWindow"));
    setWindowTitle(QStringLiteral("Dokument scannen"));
    // CustomizeWindowHint drops the default title bar buttons, so only those named here appear and
    // there is none to minimise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(kWidth, kHeight);
    // Inputs framed dark enough to be seen (3 : 1): the stock frame reads at 2 : 1 on the window's grey.
    setStyleSheet(QStringLiteral("QComboBox, QSpinBox, QDoubleSpinBox, QLineEdit { border: 1px solid #767676; "
                                 "border-radius: 3px; padding: 2px 6px; background: #ffffff; color: #1a1a1a; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto* heading = new QLabel(scannerName, this);
    heading->setObjectName(QStringLiteral("scannerName"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    mainForm_ = new QFormLayout;
    mainForm_->setLabelAlignment(Qt::AlignLeft);
    mainForm_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addLayout(mainForm_);

    advanced_ = new QGroupBox(QStringLiteral("Erweitert"), this);
    advanced_->setObjectName(QStringLiteral("advanced"));
    auto* advancedLayout = new QVBoxLayout(advanced_);
    auto* scroll = new QScrollArea(advanced_);
    // Lets the form follow the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* advancedContent = new QWidget(scroll);
    advancedForm_ = new QFormLayout(advancedContent);
    advancedForm_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    scroll->setWidget(advancedContent);
    advancedLayout->addWidget(scroll);
    // The stretch gives all spare height to this section.
    layout->addWidget(advanced_, 1);

    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(QStringLiteral("errorLine"));
    errorLine_->setWordWrap(true);
    errorLine_->setStyleSheet(QStringLiteral("color: #C34A36;"));
    errorLine_->hide();
    layout->addWidget(errorLine_);

    auto* bottom = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // An empty range makes Qt show a busy bar without a percentage.
    progress_->setRange(0, 0);
    progress_->setMaximumWidth(200);
    progress_->hide();
    progressText_ = new QLabel(QStringLiteral("Scan läuft … bitte warten."), this);
    progressText_->hide();
    scanButton_ = new QPushButton(QStringLiteral("Scannen"), this);
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    scanButton_->setDefault(true);
    bottom->addWidget(progress_);
    bottom->addWidget(progressText_);
    bottom->addStretch(1);
    bottom->addWidget(scanButton_);
    layout->addLayout(bottom);

    connect(scanButton_, &QPushButton::clicked, this, [this] {
        if (!scanning_)
            emit scanRequested();
    });
    updateEnabled();
}

void ScanWindow::setOptions(const QList<ScannerOption>& options)
{
    const QString key = layoutKeyOf(options);
    if (key == layoutKey_) {
        // The key includes the settable flags, so nothing has to be enabled or disabled anew here.
        // Keeping the controls also keeps the focus and the scroll position.
        updateValues(options);
        return;
    }
    layoutKey_ = key;
    rebuild(options);
}

void ScanWindow::updateValues(const QList<ScannerOption>& options)
{
    for (const ScannerOption& option : options) {
        if (!isShown(option) || option.kind == ScannerOption::Kind::group)
            continue;
        // The object name set in controlFor() is the link between option and control.
        if (auto* control = findChild<QWidget*>(option.name))
            setControlValue(control, option.value);
    }
}

// Deletes all controls and builds both forms from the list: first the main settings, then the rest
// under their group headings.
void ScanWindow::rebuild(const QList<ScannerOption>& options)
{
    for (QFormLayout* form : {mainForm_, advancedForm_}) {
        // removeRow() also deletes the widgets of the row, so pointers to old controls are invalid
        // from here on. The rows move up, hence index 0 each time.
        while (form->rowCount() > 0)
            form->removeRow(0);
    }
    // The outer loop fixes the order source, mode, resolution, whatever order the scanner lists
    // them in.
    for (const QString& name : {kSource, kMode, kResolution}) {
        for (const ScannerOption& option : options) {
            if (option.name == name && isShown(option))
                mainForm_->addRow(mainLabel(name), controlFor(option));
        }
    }
    QString group;
    bool groupShown = true;
    for (const ScannerOption& option : options) {
        if (option.kind == ScannerOption::Kind::group) {
            group = option.title;
            // The heading waits until an option of its group is really added. A group that holds
            // only mode and resolution therefore leaves no empty heading in the advanced form.
            groupShown = false;
            continue;
        }
        if (!isShown(option) || isMainOption(option.name))
            continue;
        if (!groupShown && !group.isEmpty()) {
            auto* heading = new QLabel(group);
            QFont font = heading->font();
            font.setBold(true);
            heading->setFont(font);
            advancedForm_->addRow(heading);
        }
        groupShown = true;
        auto* label = new QLabel(option.title.isEmpty() ? option.name : option.title);
        label->setToolTip(option.description);
        advancedForm_->addRow(label, controlFor(option));
    }
    advanced_->setVisible(advancedForm_->rowCount() > 0);
    // New controls start out enabled, so the scan lock and the settable flags have to be applied
    // to them.
    updateEnabled();
}

// Picks the control by the first test that fits: check box, list, text line, whole-number box,
// decimal box. A list of allowed values wins over the type, so an integer with fixed choices
// becomes a combo box. The control has no parent yet; addRow() gives it one.
QWidget* ScanWindow::controlFor(const ScannerOption& option)
{
    QWidget* control = nullptr;
    const QString name = option.name;
    const bool integral = option.kind == ScannerOption::Kind::integer;
    if (option.kind == ScannerOption::Kind::boolean) {
        auto* check = new QCheckBox;
        // The name is captured by value because the option does not outlive the rebuild.
        connect(check, &QCheckBox::toggled, this, [this, name](bool on) { emit optionEdited(name, on); });
        control = check;
    } else if (!option.texts.isEmpty() || !option.numbers.isEmpty()) {
        auto* combo = new QComboBox;
        for (const QString& text : option.texts)
            combo->addItem(displayText(text), text);
        for (double number : option.numbers)
            combo->addItem(numberText(number, option.unit), number);
        // Unlike currentIndexChanged, activated fires only when the user picks an item.
        connect(combo, &QComboBox::activated, this,
                [this, name, combo](int index) { emit optionEdited(name, combo->itemData(index)); });
        control = combo;
    } else if (option.kind == ScannerOption::Kind::string) {
        auto* line = new QLineEdit;
        // Reports once on Enter or when the field loses focus, not for each letter.
        connect(line, &QLineEdit::editingFinished, this, [this, name, line] { emit optionEdited(name, line->text()); });
        control = line;
    } else if (integral || (option.hasRange && option.step >= 1 && std::floor(option.step) == option.step)) {
        // Also serves fixed-point options whose range has a whole step: a step of 1.0 comes here,
        // while 0.5 or 0 goes to the decimal box.
        auto* spin = new QSpinBox;
        spin->setRange(option.hasRange ? int(option.minimum) : -1'000'000, option.hasRange ? int(option.maximum) : 1'000'000);
        spin->setSingleStep(option.step >= 1 ? int(option.step) : 1);
        spin->setSuffix(option.unit);
        // Typing 300 then reports one edit at the end instead of 3, 30 and 300.
        spin->setKeyboardTracking(false);
        connect(spin, &QSpinBox::valueChanged, this, [this, name, integral](int value) {
            // A fixed-point option stays a double in the signal even though the box counts in
            // whole numbers.
            emit optionEdited(name, integral ? QVariant(value) : QVariant(double(value)));
        });
        control = spin;
    } else {
        auto* spin = new QDoubleSpinBox;
        spin->setDecimals(2);
        // Without a range from the scanner the box accepts plus or minus one million.
        spin->setRange(option.hasRange ? option.minimum : -1e6, option.hasRange ? option.maximum : 1e6);
        if (option.step > 0)
            spin->setSingleStep(option.step);
        spin->setSuffix(option.unit);
        spin->setKeyboardTracking(false);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, name](double value) { emit optionEdited(name, value); });
        control = spin;
    }
    control->setObjectName(name);
    // Its row's label names it for assistive technology as well.
    control->setAccessibleName(option.title.isEmpty() ? option.name : option.title);
    control->setToolTip(option.description);
    // Kept on the widget because updateEnabled() runs later, when the option is no longer at hand.
    control->setProperty("settable", option.settable);
    // Comes after the connects, but setControlValue() blocks signals, so the starting value is not
    // reported as an edit.
    setControlValue(control, option.value);
    return control;
}

void ScanWindow::setError(const QString& message)
{
    errorLine_->setText(message);
    errorLine_->setVisible(!message.isEmpty());
}

void ScanWindow::setScanning(bool scanning)
{
    // Has to be set before updateEnabled(), which reads it.
    scanning_ = scanning;
    progress_->setVisible(scanning);
    progressText_->setVisible(scanning);
    updateEnabled();
}

// A control is usable only while no scan runs and if the scanner allows setting it, so the end of
// a scan does not unlock read-only settings.
void ScanWindow::updateEnabled()
{
    for (QFormLayout* form : {mainForm_, advancedForm_}) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
            // Group headings span the row and stay as they are.
            if (item && item->widget() && !qobject_cast<QLabel*>(item->widget()))
                item->widget()->setEnabled(!scanning_ && item->widget()->property("settable").toBool());
        }
    }
    scanButton_->setEnabled(!scanning_);
}

void ScanWindow::closeEvent(QCloseEvent* event)
{
    // Set before the signal, so receivers already see isClosing() as true. A running scan is not
    // stopped here.
    closing_ = true;
    event->accept();
    emit closing();
}
