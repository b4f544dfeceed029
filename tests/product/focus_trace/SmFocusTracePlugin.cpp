// For the keyboard road under a window manager: a Qt plugin loaded into the real program through
// QT_QPA_GENERIC_PLUGINS=smfocustrace:FILE (with QT_PLUGIN_PATH naming the folder above
// generic/). While the program runs, FILE holds the field and the window that have the keyboard's
// focus, as the offscreen road names them: "field\twindow" (a box's window is its text, which may
// run over several lines).
#include <QFile>
#include <QGenericPlugin>
#include <QSaveFile>
#include <QTimer>

#include "tests/common/SmFocusText.h"

namespace {

class CSmFocusTrace : public QObject {
 public:
  explicit CSmFocusTrace(const QString& path) : m_path(path) {
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { Write(); });
    m_timer.start();
  }

 private:
  void Write() {
    const SmFocusText now = SmFocusNow();
    if (now == m_written) return;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::fromStdString(now.field + "\t" + now.window + "\n"));
    if (file.commit()) m_written = now;
  }

  QString m_path;
  QTimer m_timer;
  SmFocusText m_written;
};

}  // namespace

class CSmFocusTracePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "focus_trace.json")

 public:
  QObject* create(const QString& key, const QString& path) override {
    if (key.compare("smfocustrace", Qt::CaseInsensitive) != 0 || path.isEmpty()) return nullptr;
    return new CSmFocusTrace(path);
  }
};

#include "SmFocusTracePlugin.moc"
