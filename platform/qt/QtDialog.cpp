/*
 * Builds a wizard window from controls given in dialog units, keeps each widget in controls_ by
 * id, and re-places them from units_ whenever the size or font changes. Relayout picks a font that
 * lets the window fit the available area, recomputes units_, places every control, and then
 * FitLabels grows wrapped labels. RunModal attaches a DialogEvents sink; clicks, user list
 * choices, timers and close requests reach it only while events_ is set. End may come before exec,
 * from OnInit, or during it. Child dialogs, messages and file choosers go through RunChild, and
 * the seams hooks can replace the running of children and menus, URL opening and the available
 * area.
 */
#include "platform/qt/QtDialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Wipe.h"
#include "platform/qt/PassphraseDialog.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QualityReportDialog.h"
#include "platform/qt/SystemTranslations.h"
#include "platform/qt/WizardWindow.h"

// The icon is compiled into this static library; its resources must be
// registered by name from outside any namespace.
static void RegisterKeymillQtResources() {
    Q_INIT_RESOURCE(keymill_qt);
}

namespace keymill::qt {
namespace {

// The part of a control that shows something: an option button is often laid
// out much wider than its text.
QRect InkRect(QWidget* widget, QRect rect) {
    if (qobject_cast<QRadioButton*>(widget) != nullptr) {
        // sizeHint covers the indicator and the text, so a wider rectangle is cut down to it and a
        // narrower one is kept as it is.
        rect.setWidth(std::min(rect.width(), widget->sizeHint().width()));
    }
    return rect;
}

int ClampedMs(std::chrono::milliseconds delay) {
    // QTimer takes an int count of milliseconds, so negative delays become 0 and longer ones are
    // cut to the largest int.
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, 0x7FFFFFFF));
}

}  // namespace

// The timers and the callbacks stored on the window all live on window_. The Relayout at the end
// sets units_ from the window's starting font even before SetSize is called.
QtDialog::QtDialog() : window_(std::make_unique<WizardWindow>()) {
    RegisterKeymillQtResources();
    window_->setWindowTitle(QStringLiteral("Keymill"));
    window_->setWindowIcon(QIcon(QStringLiteral(":/keymill/keymill.png")));
    window_->onCloseRequest = [this] {
        if (events_ != nullptr) {
            events_->OnCloseRequest();
        }
    };
    window_->onMetricsChange = [this] {
        // If setting the fitted font inside Relayout reports a metrics change, fitting_ is true at
        // that moment, so the change does not re-enter Relayout.
        if (!fitting_) {
            Relayout();
        }
    };
    window_->onEscape = [this] { Escape(); };
    backgroundTimer_ = new QTimer(window_.get());
    backgroundTimer_->setInterval(kBackgroundCheckInterval);
    // The timer repeats and only runs while RunModal is active or after SetBackgroundCheck starts
    // it during a run. Each tick calls whichever check is installed at that moment.
    QObject::connect(backgroundTimer_, &QTimer::timeout, [this] {
        if (backgroundCheck_) {
            backgroundCheck_();
        }
    });
    Relayout();
}

QtDialog::~QtDialog() {
    // Pops the override cursor if SetWaitCursor(true) left one pushed, so the application cursor
    // is not left as a wait cursor.
    SetWaitCursor(false);
}

QWidget* QtDialog::Window() const {
    return window_.get();
}

QWidget* QtDialog::Widget(ControlId id) const {
    const Control* c = Find(id);
    return c == nullptr ? nullptr : c->widget;
}

const QtDialog::Control* QtDialog::Find(ControlId id) const {
    // Gives null for an unknown id, and always for kDialogWindow, since AddControl never stores
    // that id.
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

// --- building and running -------------------------------------------------

void QtDialog::SetSize(int width, int height) {
    widthDu_ = width;
    heightDu_ = height;
    // Sizes are in dialog units. A zero or negative side leaves the window size unfixed and the
    // font unfitted, because Relayout and FittingFont both skip that case.
    Relayout();
}

QWidget* QtDialog::MakeWidget(const ControlSpec& placement) {
    QWidget* parent = window_.get();
    const QString text = ToQt(placement.text);
    const ControlId id = placement.id;
    switch (placement.kind) {
        case ControlKind::kGroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::kOptionButton: {
            auto* button = new QRadioButton(text, parent);
            // A group begins at a control marked groupStart, or at the first option button of all.
            // Later option buttons without the mark join the latest group, which makes them
            // exclusive with each other.
            if (placement.groupStart || group_ == nullptr) {
                group_ = new QButtonGroup(parent);
                group_->setExclusive(true);
            }
            group_->addButton(button);
            // clicked comes from the user or click(), not from setChecked, so SetCheck sends no
            // command to the events sink.
            QObject::connect(button, &QRadioButton::clicked, [this, id] {
                if (events_ != nullptr) {
                    events_->OnCommand(id, Notification::kClicked);
                }
            });
            return button;
        }
        case ControlKind::kReadOnlyEdit: {
            auto* edit = new QLineEdit(text, parent);
            edit->setReadOnly(true);
            // Read-only fields look like the window behind them, not like input.
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, palette.color(QPalette::Window));
            edit->setPalette(palette);
            edit->setCursorPosition(0);
            // Shown, not edited: the mouse may select in it to copy, but focus
            // moving through the dialog never lands here (selecting the text).
            edit->setFocusPolicy(Qt::ClickFocus);
            return edit;
        }
        case ControlKind::kButton: {
            auto* button = new QPushButton(text, parent);
            QObject::connect(button, &QPushButton::clicked, [this, id] {
                if (events_ != nullptr) {
                    events_->OnCommand(id, Notification::kClicked);
                }
            });
            return button;
        }
        case ControlKind::kDropDownList: {
            auto* list = new QComboBox(parent);
            list->setEditable(false);
            list->setMaxVisibleItems(16);
            // activated() is the user's choice only; programmatic selection is silent.
            QObject::connect(list, &QComboBox::activated, [this, id] {
                if (events_ != nullptr) {
                    events_->OnCommand(id, Notification::kSelectionChanged);
                }
            });
            return list;
        }
        case ControlKind::kProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::kLabel:
        case ControlKind::kLabelRight:
            break;
    }
    // Both label kinds end up here as a word-wrapped plain-text QLabel. Only word-wrapped labels
    // are grown by FitLabels.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const Qt::Alignment side =
        placement.kind == ControlKind::kLabelRight ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(side | Qt::AlignTop);
    return label;
}

void QtDialog::AddControl(const ControlSpec& control) {
    // The window id and any id already present are ignored, so the first control added under an id
    // keeps it.
    if (control.id == kDialogWindow || controls_.count(control.id) != 0) {
        return;
    }
    QWidget* widget = MakeWidget(control);
    widget->setObjectName(QStringLiteral("control_%1").arg(control.id));
    widget->setGeometry(PixelRect(control));
    // Explicitly, so that visibility reads right before the window is shown.
    widget->setVisible(control.visible);
    controls_[control.id] = Control{control, widget};
    // Run after each addition, because the new control may sit below a wrapped label and so limit
    // how far that label can grow.
    FitLabels();
}

void QtDialog::MoveControl(ControlId id, int x, int y) {
    auto it = controls_.find(id);
    if (it == controls_.end()) {
        return;
    }
    ControlSpec& placement = it->second.placement;
    // The stored placement is updated as well, so the next Relayout keeps the new position.
    placement.x = x;
    placement.y = y;
    it->second.widget->setGeometry(PixelRect(placement));
    FitLabels();
}

QRect QtDialog::PixelRect(const ControlSpec& placement) const {
    return ToPixels(units_, placement.x, placement.y, placement.width, placement.height);
}

QFont QtDialog::FittingFont() const {
    const QFont base = ownFont_;
    // With no size set there is nothing to fit, and the unfitted font is kept.
    if (widthDu_ <= 0 || heightDu_ <= 0) {
        return base;
    }
    QRect area;
    // seams.availableArea, when set, replaces the screen's available area.
    if (seams.availableArea) {
        area = seams.availableArea();
    } else if (QScreen* screen = window_->screen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty()) {
        return base;
    }
    // The frame the window manager adds: measured once shown, guessed before.
    QSize frame = window_->frameGeometry().size() - window_->geometry().size();
    if (!window_->isVisible() || frame.isEmpty()) {
        // QSize::isEmpty is true when either side is zero or less, so a frame that cannot be
        // measured also falls back to the 8 by 40 guess.
        frame = QSize(8, 40);
    }
    const QSize room = area.size() - frame;
    // Smaller steps of the same font until the window fits, down to a size
    // that is still readable; below that the window is as small as it gets.
    QFont font = base;
    // A font set in pixels reports a point size of -1, so the steps are then taken in pixels.
    const bool byPoints = base.pointSizeF() > 0;
    double size = byPoints ? base.pointSizeF() : base.pixelSize();
    const double smallest = byPoints ? 6.0 : 8.0;
    for (;;) {
        // Each candidate font is measured afresh, because the base units do not scale in
        // proportion to the nominal size.
        const QSize needed = ToPixels(BaseUnitsOf(font), 0, 0, widthDu_, heightDu_).size();
        if ((needed.width() <= room.width() && needed.height() <= room.height()) ||
            size - 0.5 < smallest) {
            return font;
        }
        size -= 0.5;
        if (byPoints) {
            font.setPointSizeF(size);
        } else {
            // Pixel sizes are whole numbers: 13 becomes 12.5, is set as 12 and floored to 12, so
            // each step drops one pixel, down to 8.
            font.setPixelSize(static_cast<int>(size));
            size = std::floor(size);
        }
    }
}

void QtDialog::Relayout() {
    // ownFont_ is the font the window has without fitting. It is refreshed unless the window still
    // carries the font fitted here last time, so fitting always starts from the unshrunk font.
    if (!fittedFont_ || window_->font() != *fittedFont_) {
        ownFont_ = window_->font();
    }
    const QFont fitting = FittingFont();
    if (fitting != window_->font()) {
        fitting_ = true;
        window_->setFont(fitting);
        fitting_ = false;
    }
    // Remembered so that the next Relayout can tell this font from a new one set from outside.
    fittedFont_ = window_->font();
    units_ = BaseUnitsOf(window_->font());
    if (widthDu_ > 0 && heightDu_ > 0) {
        window_->setFixedSize(ToPixels(units_, 0, 0, widthDu_, heightDu_).size());
    }
    // Every control is placed again from its dialog-unit spec, which undoes any growth FitLabels
    // gave it before.
    for (auto& [id, c] : controls_) {
        c.widget->setGeometry(PixelRect(c.placement));
        c.fittedWidth = -1;  // the font may be another
    }
    FitLabels();
}

// A font wider than the one the layout was drawn for, or a longer translation,
// can need more lines than a label was given. Such a label grows downward into
// free space instead of clipping its text: at most to the next shown control
// below it, and never past the frame of the group box it lies in.
void QtDialog::FitLabels() {
    QWidget* window = window_.get();
    for (auto& [id, c] : controls_) {
        auto* label = qobject_cast<QLabel*>(c.widget);
        if (label == nullptr || !label->wordWrap()) {
            continue;
        }
        QRect rect = PixelRect(c.placement);
        // A hidden label goes back to its spec rectangle, so growth from an earlier page is not
        // kept.
        if (!label->isVisibleTo(window)) {
            if (label->geometry() != rect) {
                label->setGeometry(rect);
            }
            continue;
        }
        // heightForWidth is cached per width. A fittedWidth of -1, set after a font or text
        // change, forces a new measurement.
        if (c.fittedWidth != rect.width()) {
            c.fittedWidth = rect.width();
            c.neededHeight = label->heightForWidth(rect.width());
        }
        const int needed = c.neededHeight;
        if (needed > rect.height()) {
            // The limit starts at the window's bottom edge and only shrinks from there.
            int limit = window->height();
            for (const auto& [otherId, other] : controls_) {
                if (otherId == id || !other.widget->isVisibleTo(window)) {
                    continue;
                }
                const QRect r = PixelRect(other.placement);
                if (qobject_cast<QGroupBox*>(other.widget) != nullptr) {
                    // Only a group box containing the label's top-left corner bounds it, at half a
                    // vertical base unit above the box's bottom edge. With units_.y of 16, that is
                    // 8 pixels.
                    if (r.contains(rect.topLeft())) {
                        limit = std::min(limit, r.y() + r.height() - units_.y / 2);
                    }
                    continue;
                }
                const QRect ink = InkRect(other.widget, r);
                const bool besides =
                    ink.x() >= rect.x() + rect.width() || rect.x() >= ink.x() + ink.width();
                // A control that shares some of the label's columns and starts below the label's
                // top caps the growth at its top edge. Controls wholly to the left or right do
                // not.
                if (!besides && ink.y() > rect.y()) {
                    limit = std::min(limit, ink.y());
                }
            }
            // The result never falls below the spec height. For a label at y 100, height 26,
            // needing 52, with a limit of 140: min(52, 40) = 40, then max(26, 40) = 40.
            rect.setHeight(std::max(rect.height(), std::min(needed, limit - rect.y())));
        }
        if (label->geometry() != rect) {
            label->setGeometry(rect);
        }
    }
}

int32_t QtDialog::RunModal(DialogEvents& events) {
    events_ = &events;
    // Cleared so that an End called from OnInit can be told apart from a result left over from an
    // earlier run.
    endResult_.reset();
    running_ = true;
    Relayout();
    // OnInit may add controls and call End. If it does end, exec is skipped and the window is
    // never shown.
    events.OnInit();
    // The tab order is set after OnInit, so controls added there are included.
    OrderTabs();
    if (QWidget* next = Widget(defaultButton_); next != nullptr && next->isEnabled()) {
        next->setFocus(Qt::OtherFocusReason);
    }
    if (!endResult_) {
        if (backgroundCheck_) {
            backgroundTimer_->start();
        }
        // A close without End returns exec's own code, such as QDialog::Rejected after reject.
        const int shown = window_->exec();
        if (!endResult_) {
            endResult_ = shown;
        }
    }
    backgroundTimer_->stop();
    window_->hide();
    running_ = false;
    // After this, late timer or click callbacks find events_ null and reach no sink.
    events_ = nullptr;
    return *endResult_;
}

void QtDialog::End(int32_t result) {
    // The result is stored first, so RunModal returns it whether End came before exec or during
    // it. done() leaves exec with the same value.
    endResult_ = result;
    if (window_->isVisible()) {
        window_->done(result);
    }
}

// --- control state ----------------------------------------------------------

void QtDialog::SetText(ControlId id, std::string_view text) {
    if (id == kDialogWindow) {
        window_->setWindowTitle(ToQt(text));
        return;
    }
    auto it = controls_.find(id);
    if (it == controls_.end()) {
        return;
    }
    // The stored text is what GetText returns for controls other than lists and progress bars.
    it->second.placement.text = std::string(text);
    QWidget* w = it->second.widget;
    const QString qtext = ToQt(text);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(qtext);
        // New text may need a different number of lines, so the cached height is dropped.
        it->second.fittedWidth = -1;
        FitLabels();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(qtext);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(qtext);
        // Shows the start of a long text rather than its end.
        edit->setCursorPosition(0);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(qtext);
    }
}

std::string QtDialog::GetText(ControlId id) const {
    if (id == kDialogWindow) {
        return FromQt(window_->windowTitle());
    }
    const Control* c = Find(id);
    if (c == nullptr) {
        return {};
    }
    // A list reports its current item, which is empty when nothing is selected.
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) {
        return FromQt(list->currentText());
    }
    if (qobject_cast<QProgressBar*>(c->widget) != nullptr) {
        return {};
    }
    // The text as given, CRs included, as the window would report it.
    return c->placement.text;
}

void QtDialog::Show(ControlId id, bool visible) {
    if (QWidget* w = Widget(id)) {
        // The focus of a control that goes with its page moves to the default
        // button, so that Enter goes on as the user expects, rather than to
        // whatever comes next in the tab order (Cancel, say).
        const bool hadFocus = !visible && w->hasFocus();
        w->setVisible(visible);
        if (hadFocus) {
            QWidget* next = Widget(defaultButton_);
            if (next != nullptr && next->isVisible() && next->isEnabled()) {
                next->setFocus(Qt::OtherFocusReason);
            }
        }
        // Showing or hiding a control changes which controls cap a label and whether that label is
        // shown at all.
        FitLabels();
    }
}

bool QtDialog::IsVisible(ControlId id) const {
    QWidget* w = Widget(id);
    // isVisibleTo the window holds before the window is shown, which is why AddControl sets
    // visibility explicitly.
    return w != nullptr && w->isVisibleTo(window_.get());
}

void QtDialog::Enable(ControlId id, bool enabled) {
    if (QWidget* w = Widget(id)) {
        w->setEnabled(enabled);
    }
}

bool QtDialog::IsEnabled(ControlId id) const {
    QWidget* w = Widget(id);
    return w != nullptr && w->isEnabledTo(window_.get());
}

void QtDialog::SetCheck(ControlId id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Widget(id));
    if (button == nullptr || !button->isCheckable()) {
        return;
    }
    QButtonGroup* group = button->group();
    if (!checked && group != nullptr && group->exclusive()) {
        // An exclusive group refuses to clear its checked button.
        group->setExclusive(false);
        // The group is made non-exclusive for just this one change and made exclusive again
        // straight after.
        button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    button->setChecked(checked);
}

bool QtDialog::IsChecked(ControlId id) const {
    auto* button = qobject_cast<QAbstractButton*>(Widget(id));
    return button != nullptr && button->isChecked();
}

void QtDialog::SetFocus(ControlId id) {
    if (QWidget* w = Widget(id)) {
        w->setFocus(Qt::OtherFocusReason);
    }
}

// --- drop-down lists ----------------------------------------------------------

void QtDialog::ClearList(ControlId id) {
    if (auto* list = qobject_cast<QComboBox*>(Widget(id))) {
        list->clear();
    }
}

void QtDialog::AddListItem(ControlId id, std::string_view text) {
    auto* list = qobject_cast<QComboBox*>(Widget(id));
    if (list == nullptr) {
        return;
    }
    const int before = list->currentIndex();
    list->addItem(ToQt(text));
    // A combo box selects the first entry it gets; a list here starts with
    // no selection until the program or the user makes one.
    if (before < 0) {
        // A before value below zero also covers an empty list, so the first item added stays
        // unselected.
        list->setCurrentIndex(-1);
    }
}

int QtDialog::ListCount(ControlId id) const {
    auto* list = qobject_cast<QComboBox*>(Widget(id));
    return list == nullptr ? 0 : list->count();
}

std::string QtDialog::ListItemText(ControlId id, int index) const {
    auto* list = qobject_cast<QComboBox*>(Widget(id));
    if (list == nullptr || index < 0 || index >= list->count()) {
        return {};
    }
    // An index outside 0..count-1, or an id that is not a list, gives an empty string.
    return FromQt(list->itemText(index));
}

void QtDialog::SelectListItem(ControlId id, int index) {
    auto* list = qobject_cast<QComboBox*>(Widget(id));
    if (list == nullptr) {
        return;
    }
    // An out-of-range index, -1 included, clears the selection instead of being ignored.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

int QtDialog::SelectedListItem(ControlId id) const {
    auto* list = qobject_cast<QComboBox*>(Widget(id));
    return list == nullptr ? -1 : list->currentIndex();
}

// --- progress bar -------------------------------------------------------------

void QtDialog::SetProgressRange(ControlId id, int low, int high) {
    if (auto* bar = qobject_cast<QProgressBar*>(Widget(id))) {
        // A high value below low collapses the range onto low; (10, 5) becomes 10..10.
        bar->setRange(low, std::max(low, high));
    }
}

void QtDialog::SetProgress(ControlId id, int position) {
    if (auto* bar = qobject_cast<QProgressBar*>(Widget(id))) {
        // A progress bar ignores a value outside its range; clamp as the
        // classic control does, so 100 % is never lost to rounding.
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    }
}

// --- interaction ----------------------------------------------------------------

QWidget* QtDialog::ChildParent() const {
    // Child dialogs of a hidden wizard get no parent and stand on their own.
    return window_->isVisible() ? window_.get() : nullptr;
}

int QtDialog::RunChild(QDialog& child) {
    // The wait cursor belongs to the busy wizard, not to a question it asks.
    const bool busy = waitCursor_;
    if (busy) {
        // The arrow cursor goes on top of the wait cursor on Qt's override stack and is popped
        // afterwards, which leaves the wait cursor in place.
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    const int result = seams.runChild ? seams.runChild(child) : child.exec();
    if (busy) {
        QApplication::restoreOverrideCursor();
    }
    return result;
}

int32_t QtDialog::ShowMessage(std::string_view text, std::string_view caption, uint32_t flags) {
    QMessageBox box(ChildParent());
    PrepareMessageBox(box, text, caption, flags);
    RunChild(box);
    // The exec result is ignored; the answer is read from the box through MessageBoxAnswer.
    return MessageBoxAnswer(box);
}

int32_t QtDialog::PopupMenu(std::span<const MenuItem> items) {
    QMenu menu(window_.get());
    menu.setObjectName(QStringLiteral("popup_menu"));
    for (const MenuItem& item : items) {
        // A command of 0 marks a separator.
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(ToQt(item.text));
        action->setObjectName(QStringLiteral("menu_%1").arg(item.command));
        action->setData(item.command);
    }
    QAction* chosen = seams.runMenu ? seams.runMenu(menu) : menu.exec(QCursor::pos());
    // A dismissed menu gives null, which is reported as 0, the same value a separator has. This is
    // why no real item uses command 0.
    return chosen == nullptr ? 0 : chosen->data().toInt();
}

bool QtDialog::OpenFile(const FileOpenRequest& request, std::filesystem::path& chosen) {
    QFileDialog dialog(ChildParent(), ToQt(request.title), PathToQt(request.startFolder));
    dialog.setObjectName(QStringLiteral("file_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        filters << NameFilter(filter);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The first filter given is the one selected initially.
        dialog.selectNameFilter(filters.first());
    }
    if (RunChild(dialog) != QDialog::Accepted) {
        return false;
    }
    const QStringList files = dialog.selectedFiles();
    // On cancel or an empty selection, chosen is left unchanged.
    if (files.isEmpty() || files.first().isEmpty()) {
        return false;
    }
    chosen = PathFromQt(files.first());
    return true;
}

Status QtDialog::OpenFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as not a folder instead of throwing.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        return err::kPathNotFound;
    }
    const QUrl url = QUrl::fromLocalFile(PathToQt(folder));
    const bool started = seams.openUrl ? seams.openUrl(url) : QDesktopServices::openUrl(url);
    return started ? err::kOk : err::kPathFileAccess;
}

bool QtDialog::AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                             SecretText& confirmation) {
    PassphraseDialog dialog(prompt, ChildParent());
    const bool accepted = RunChild(dialog) == QDialog::Accepted;
    // Local buffers mean a cancel leaves the caller's entry and confirmation as they were.
    SecretText first;
    SecretText second;
    // Taken either way, so the fields keep nothing once the dialog goes.
    dialog.TakeEntries(first, second);
    if (!accepted) {
        return false;
    }
    entry = std::move(first);
    confirmation = std::move(second);
    return true;
}

void QtDialog::ShowQualityReport(const QualityReportView& report) {
    QualityReportDialog dialog(report, ChildParent());
    (void)RunChild(dialog);
}

void QtDialog::BringToFront() {
    // Only a shown wizard is brought back; showing a hidden one here would
    // open it outside its modal loop.
    if (!window_->isVisible()) {
        return;
    }
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

void QtDialog::SetButtonRoles(ControlId defaultButton, ControlId cancelButton) {
    defaultButton_ = defaultButton;
    cancelButton_ = cancelButton;
    // Only controls that already exist are marked; a push button added later is not made default
    // here. Escape and the initial focus read the stored ids instead.
    for (auto& [id, c] : controls_) {
        if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
            button->setDefault(id == defaultButton);
        }
    }
}

void QtDialog::UseLanguage(std::string_view language) {
    InstallTranslations(QLocale(ToQt(language)));
}

void QtDialog::OrderTabs() {
    std::vector<const Control*> order;
    for (const auto& [id, c] : controls_) {
        // Only controls that take Tab focus are ordered, so labels and read-only edits, which use
        // ClickFocus, are left out.
        if (c.widget->focusPolicy() & Qt::TabFocus) {
            order.push_back(&c);
        }
    }
    // The order runs row by row, top to bottom and then left to right by dialog-unit position.
    // stable_sort keeps the map's order for controls at the same position.
    std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
        return std::pair(a->placement.y, a->placement.x) <
               std::pair(b->placement.y, b->placement.x);
    });
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1]->widget, order[i]->widget);
    }
}

void QtDialog::Escape() {
    auto* cancel = qobject_cast<QAbstractButton*>(Widget(cancelButton_));
    // A hidden or disabled Cancel falls back to the same close request the window's close button
    // sends.
    if (cancel != nullptr && cancel->isVisible() && cancel->isEnabled()) {
        cancel->click();
    } else if (events_ != nullptr) {
        events_->OnCloseRequest();
    }
}

void QtDialog::SetBackgroundCheckInterval(std::chrono::milliseconds every) {
    backgroundTimer_->setInterval(every);
}

void QtDialog::SetBackgroundCheck(std::function<void()> check) {
    backgroundCheck_ = std::move(check);
    // A check installed during a run starts the timer at once; one installed before RunModal waits
    // for it. Clearing the check stops the timer.
    if (backgroundCheck_ && running_) {
        backgroundTimer_->start();
    } else if (!backgroundCheck_) {
        backgroundTimer_->stop();
    }
}

// --- timers, events, cursor -------------------------------------------------------

void QtDialog::SetTimer(int32_t timerId, std::chrono::milliseconds delay) {
    // There is one single-shot QTimer per id, created on first use and reused after that. Setting
    // the same id again restarts its countdown with the new delay.
    QTimer*& timer = timers_[timerId];
    if (timer == nullptr) {
        timer = new QTimer(window_.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [this, timerId] {
            if (events_ != nullptr) {
                events_->OnTimer(timerId);
            }
        });
    }
    timer->start(ClampedMs(delay));
}

void QtDialog::KillTimer(int32_t timerId) {
    auto it = timers_.find(timerId);
    if (it != timers_.end()) {
        // The timer is stopped but kept for reuse, and an unknown id is ignored.
        it->second->stop();
    }
}

void QtDialog::Pump() {
    // Handles pending events in place, including ones whose callbacks reach events_ and the
    // controls.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtDialog::SetWaitCursor(bool on) {
    // Repeated calls with the same state do nothing, so each set and restore stays paired on Qt's
    // override stack.
    if (on == waitCursor_) {
        return;
    }
    waitCursor_ = on;
    if (on) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace keymill::qt
