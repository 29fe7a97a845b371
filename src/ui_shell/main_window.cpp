/*
 * Builds the application window. It registers the QML types and store singletons once, installs
 * the built-in font, loads the main page into an engine of its own, and ties that engine to the
 * window's state so that the store singletons resolve to this window's stores. The engine-to-state
 * map is shared by create, the singleton factories and the destructor. create binds the engine
 * before loading because the factories run during loading, and the destructor unbinds it before
 * the engine is destroyed. Close requests and the page's on_recheck_tool signal are routed to C++
 * handlers, and run blocks in the event loop.
 */
#include "ui_shell/main_window.h"

#include "ui_shell/box_layout.h"
#include "ui_shell/signal_relay.h"
#include "ui_shell/tint_image_provider.h"
#include "ui_shell/upgrade_tab_format.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <map>
#include <mutex>

namespace ui_shell {

namespace {

constexpr const char* kQmlUri = "VqStores";
constexpr const char* kMainQml = "qrc:/qt/qml/VqUi/Main.qml";
constexpr const char* kQmlImportPath = "qrc:/qt/qml";
constexpr const char* kIconResource = ":/qt/qml/VqUi/images/app_icon.png";
constexpr const char* kFontResource = ":/vq_fonts/ui_font.ttc";

// Which window's stores each QML engine shows. UI thread only.
std::map<const QObject*, WindowState*>& engine_states() {
  static std::map<const QObject*, WindowState*> states;
  return states;
}

template <class Store>
Store* store_of(WindowState& state);
template <>
DeviceStore* store_of<DeviceStore>(WindowState& s) { return s.device_store; }
template <>
FileStore* store_of<FileStore>(WindowState& s) { return s.file_store; }
template <>
HallStore* store_of<HallStore>(WindowState& s) { return s.hall_store; }
template <>
LoadStore* store_of<LoadStore>(WindowState& s) { return s.load_store; }

// The factory runs when an engine first uses the singleton. An engine with no bound state gets
// null, so that page sees no store.
template <class Store>
void register_store(const char* name) {
  qmlRegisterSingletonType<Store>(kQmlUri, 1, 0, name, [](QQmlEngine* engine, QJSEngine*) -> QObject* {
    WindowState* state = window_state_for_engine(engine);
    if (!state) return nullptr;
    Store* store = store_of<Store>(*state);
    // The window owns its stores; QML must never delete them.
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
  });
}

}  // namespace

void register_qml_types() {
  static std::once_flag once;
  // call_once keeps these registrations from running twice, even when several windows are created.
  // The record types are registered as metatypes so that they can be carried in QVariant values
  // and queued signals.
  std::call_once(once, [] {
    qRegisterMetaType<UiDDev>();
    qRegisterMetaType<UiDControl>();
    qRegisterMetaType<UiDUpgrade>();
    qRegisterMetaType<UiProgress>();
    qRegisterMetaType<UiUpgradeCount>();
    qRegisterMetaType<UiKeyTravel>();
    qRegisterMetaType<UiFileCutSlot>();
    qRegisterMetaType<UiFileCut>();
    register_store<DeviceStore>("DeviceStore");
    register_store<FileStore>("FileStore");
    register_store<HallStore>("HallStore");
    register_store<LoadStore>("LoadStore");
    register_layout_types();
    register_upgrade_tab_format_types();
  });
}

namespace {

// Registers the built-in font and makes the family "OPPOSans" resolve to it.
// Returns false when the font database refuses the font.
bool register_font_once() {
  // The lambda runs once and its answer is kept. If the font is refused, every later create fails
  // the same way without trying again.
  static const bool ok = [] {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontResource));
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    // Substituting the window family name with the font's first real family lets both create and
    // the pages ask for that name and get this font.
    QFont::insertSubstitution(QString::fromLatin1(kWindowFontFamily), families.first());
    return true;
  }();
  return ok;
}

// Turns a close request of the window into the registered handler.
class CloseFilter : public QObject {
 public:
  explicit CloseFilter(std::function<void()> handler, QObject* parent)
      : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A close is swallowed only when a handler is set. Ignoring the event and returning true keeps
    // the window open, so the handler decides what happens next. All other events pass on
    // unchanged.
    if (event->type() == QEvent::Close && handler_) {
      handler_();
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> handler_;
};

}  // namespace

// A null state erases the entry, so later lookups for that engine answer null.
void bind_engine_to_state(const QObject* engine, WindowState* state) {
  if (state)
    engine_states()[engine] = state;
  else
    engine_states().erase(engine);
}

WindowState* window_state_for_engine(const QObject* engine) {
  auto& states = engine_states();
  auto it = states.find(engine);
  return it == states.end() ? nullptr : it->second;
}

std::unique_ptr<MainWindow> MainWindow::create(QString* error) {
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return std::unique_ptr<MainWindow>();
  };
  // A plain core application is not enough here, because windows, fonts and QML items need a
  // QGuiApplication.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return fail(QStringLiteral("the UI platform is not set up (no application object)"));

  register_qml_types();
  if (!register_font_once()) return fail(QStringLiteral("the built-in font was refused by the font database"));
  // Only the family of the current application font is replaced; its size and other settings stay
  // as they are.
  QFont app_font = QGuiApplication::font();
  app_font.setFamily(QString::fromLatin1(kWindowFontFamily));
  QGuiApplication::setFont(app_font);

  std::unique_ptr<MainWindow> w(new MainWindow);
  w->state_ = make_window_state();
  w->engine_ = std::make_unique<QQmlApplicationEngine>();
  w->engine_->addImportPath(QString::fromLatin1(kQmlImportPath));
  w->engine_->addImageProvider(QString::fromLatin1(kTintProviderId), new TintImageProvider);
  // This must happen before load, because the page's use of the store singletons calls their
  // factories while it loads.
  bind_engine_to_state(w->engine_.get(), w->state_.get());

  w->engine_->load(QUrl(QString::fromLatin1(kMainQml)));
  const auto roots = w->engine_->rootObjects();
  // On this and each later failure, the returned null pointer destroys w, and its destructor
  // unbinds the engine again.
  if (roots.isEmpty()) return fail(QStringLiteral("the main window could not be built"));
  w->window_ = qobject_cast<QQuickWindow*>(roots.first());
  if (!w->window_) return fail(QStringLiteral("the main window has no platform window"));
  w->state_->window = w->window_;
  w->window_->setIcon(QIcon(QString::fromLatin1(kIconResource)));

  // The root callback: the warning overlay raises the root's signal, which
  // invokes whatever handler is registered at that moment.
  MainWindow* self = w.get();
  auto* relay = new SignalRelay([self] { self->on_recheck_tool(); }, w->window_);
  // A string-based connect is checked only at run time. If the root has no such signal, create
  // fails here instead of leaving the callback silently unwired.
  if (!QObject::connect(w->window_, SIGNAL(on_recheck_tool()), relay, SLOT(fire())))
    return fail(QStringLiteral("the main window has no on_recheck_tool callback"));
  return w;
}

// The engine is unbound before it is destroyed, so the map never holds the address of a freed
// engine.
MainWindow::~MainWindow() {
  if (engine_) {
    bind_engine_to_state(engine_.get(), nullptr);
    engine_.reset();
  }
  // The stores go with the last strong reference to the window state; posted
  // jobs that run later find no window.
  state_.reset();
}

QObject* MainWindow::root() const { return window_; }

// These accessors read and write root properties by name. A property the page lacks reads as an
// empty string or false. window_ is set only by a successful create.
QString MainWindow::version() const { return window_->property("version").toString(); }
void MainWindow::set_version(const QString& version) { window_->setProperty("version", version); }
bool MainWindow::tab_mode() const { return window_->property("tab_mode").toBool(); }
void MainWindow::set_tab_mode(bool on) { window_->setProperty("tab_mode", on); }
bool MainWindow::tool_running() const { return window_->property("tool_running").toBool(); }
void MainWindow::set_tool_running(bool on) { window_->setProperty("tool_running", on); }

// Deleting the previous filter also takes it off the window, so at most one close handler is
// active at a time.
void MainWindow::set_close_handler(std::function<void()> handler) {
  delete close_filter_;
  close_filter_ = new CloseFilter(std::move(handler), window_);
  window_->installEventFilter(close_filter_);
}

// Blocks until the event loop quits. An empty string means a clean exit; any other exit code is
// returned as text.
QString MainWindow::run() {
  window_->show();
  const int code = QCoreApplication::exec();
  window_->hide();
  if (code != 0) return QStringLiteral("the UI event loop ended with code %1").arg(code);
  return {};
}

}  // namespace ui_shell
