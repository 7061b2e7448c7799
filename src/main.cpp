#include "main.h"

#include "errors.h"
#include "registry.h"

#include <QCloseEvent>
#include <QMenu>
#include <QTimer>

TQuilloryDeskForm *QuilloryDeskForm = nullptr;

static const char kBaseUrlValue[] = "BaseURL";
static const char kTagProperty[] = "tag";
// The address goes through a buffer of this many UTF-16 units, the terminating zero included.
static const int kAddressBufferUnits = 10240;

// Enabling a running timer leaves its pending tick where it is.
static void enable(QTimer *timer)
{
    if (!timer->isActive())
        timer->start();
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : { 16, 32, 48, 256 })
        icon.addFile(QString(":/icons/quillory-%1.png").arg(size));
    return icon;
}

TQuilloryDeskForm::TQuilloryDeskForm(QWidget *parent)
    : QMainWindow(parent), Timer1(new QTimer(this)), PopupMenu1(new QMenu(this))
{
    setupUi(this);
    move(301, 230);
    setWindowIcon(programIcon());

    Timer1->setInterval(2000);
    Timer1->setTimerType(Qt::PreciseTimer);
    PopupMenu1->addAction(NCloseTab);

    using Form = TQuilloryDeskForm;
    connect(Timer1, &QTimer::timeout, this, guardedSlot(this, &Form::Timer1Timer));
    connect(Exit1, &QAction::triggered, this, guardedSlot(this, &Form::Exit1Click));
    connect(WebBrowser1, &WebBrowser::ProgressChange, this,
        guardedSlot(this, &Form::WebBrowser1ProgressChange));
    connect(PageControl1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PopupMenu1->popup(PageControl1->mapToGlobal(pos)); });
}

int TQuilloryDeskForm::tag(const QWidget *page)
{
    return page->property(kTagProperty).toInt();
}

void TQuilloryDeskForm::setTag(QWidget *page, int tag)
{
    page->setProperty(kTagProperty, tag);
}

bool TQuilloryDeskForm::LoadConfig()
{
    Registry registry;
    if (!registry.valueExists(kBaseUrlValue)) {
        if (!registry.canWrite())
            return false;
        registry.writeString(kBaseUrlValue, QString());
    }
    CurrentBaseURL = registry.readString(kBaseUrlValue);
    return true;
}

bool TQuilloryDeskForm::SaveConfig()
{
    Registry registry;
    registry.writeString(kBaseUrlValue, CurrentBaseURL);
    return true;
}

void TQuilloryDeskForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Coming back from the notification area is not a new start.
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    guardedSlot(this, &TQuilloryDeskForm::FormShow)();
}

void TQuilloryDeskForm::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

void TQuilloryDeskForm::FormShow()
{
    LoadConfig();
    QWidget *adminArea = PageControl1->widget(0);
    PageControl1->setTabText(0, "Admin Area");
    setTag(adminArea, 1);
    enable(Timer1);
}

void TQuilloryDeskForm::Timer1Timer()
{
    Timer1->stop();
    if (CurrentBaseURL.size() < 4)
        return;
    if (!CurrentBaseURL.endsWith(QLatin1Char('/')))
        CurrentBaseURL += QLatin1Char('/');
    const QString address = CurrentBaseURL + "staff.php";
    if (address.size() >= kAddressBufferUnits)
        throw Exception(QString("The address of the staff page is too long: %1 characters, at most "
                                "%2 can be opened")
                            .arg(address.size())
                            .arg(kAddressBufferUnits - 1));
    WebBrowser1->Navigate(address);
}

void TQuilloryDeskForm::Exit1Click()
{
    close();
}

void TQuilloryDeskForm::WebBrowser1ProgressChange(int progress, int progressMax)
{
    // The bar keeps its minimum of 0; a negative maximum cannot be set.
    if (progressMax >= ProgressBar1->minimum())
        ProgressBar1->setMaximum(progressMax);
    ProgressBar1->setValue(progress);
}
