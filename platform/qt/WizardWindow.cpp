#include "platform/qt/WizardWindow.h"

#include <QCloseEvent>
#include <QEvent>

namespace keymill::qt {

WizardWindow::WizardWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("keymill_wizard"));
    // Title, system menu, minimise and close; no maximise and no help button,
    // as the layout has one fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

void WizardWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onCloseRequest) {
        onCloseRequest();
    }
}

void WizardWindow::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ActivationChange:
            if (!isActiveWindow()) {
                lastFocus_ = focusWidget();
            } else if (lastFocus_ && lastFocus_->isVisible() && lastFocus_->isEnabled()) {
                lastFocus_->setFocus(Qt::ActiveWindowFocusReason);
            }
            break;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            if (onMetricsChange) {
                onMetricsChange();
            }
            break;
        default:
            break;
    }
    QDialog::changeEvent(event);
}

bool WizardWindow::event(QEvent* event) {
    // A move to a screen of another resolution changes the font's pixel size.
    if ((event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) &&
        onMetricsChange) {
        onMetricsChange();
    }
    return QDialog::event(event);
}

}  // namespace keymill::qt
