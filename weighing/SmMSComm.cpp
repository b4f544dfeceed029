#include "weighing/SmMSComm.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <map>
#include <vector>

#ifndef Q_OS_WIN
#include <poll.h>

#include <cerrno>
#include <csignal>
#endif

#include "app/SmWorkstation.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "weighing/SmScaleModels.h"

namespace {

constexpr int kDefinitionFields = 7;

bool ParityOf(const std::string& letter, QSerialPort::Parity& parity) {
  if (letter.size() != 1) return false;
  switch (letter[0]) {
    case 'N':
    case 'n':
      parity = QSerialPort::NoParity;
      return true;
    case 'E':
    case 'e':
      parity = QSerialPort::EvenParity;
      return true;
    case 'O':
    case 'o':
      parity = QSerialPort::OddParity;
      return true;
    case 'M':
    case 'm':
      parity = QSerialPort::MarkParity;
      return true;
    case 'S':
    case 's':
      parity = QSerialPort::SpaceParity;
      return true;
    default:
      return false;
  }
}

bool DataBitsOf(int bits, QSerialPort::DataBits& dataBits) {
  if (bits < 5 || bits > 8) return false;
  dataBits = static_cast<QSerialPort::DataBits>(bits);
  return true;
}

bool StopBitsOf(int bits, QSerialPort::StopBits& stopBits) {
  if (bits == 1)
    stopBits = QSerialPort::OneStop;
  else if (bits == 2)
    stopBits = QSerialPort::TwoStop;
  else
    return false;
  return true;
}

// The devices the readers of this program hold open, by their real path.
std::map<std::string, const CMSComm*>& HeldDevices() {
  static std::map<std::string, const CMSComm*> held;
  return held;
}

std::string DeviceKey(const std::string& device) {
  const QString canonical = QFileInfo(QString::fromStdString(device)).canonicalFilePath();
  return canonical.isEmpty() ? device : canonical.toStdString();
}

// A lock file as the serial port layer writes it: process number, program, host and the
// host's id, one a line.
struct LockHolder {
  qint64 pid = 0;
  bool unreadable = false;  // its first line is no process number (a binary lock, say)
  QString program;
  QString host;
  QByteArray hostId;
};

LockHolder ReadLockHolder(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> lines = file.read(1024).split('\n');
  LockHolder holder;
  // The number is the whole first line: the four bytes of a binary lock may begin with digits.
  const QByteArray first = lines.value(0).trimmed();
  const bool number = !first.isEmpty() && std::all_of(first.begin(), first.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  holder.pid = number ? first.toLongLong() : 0;
  holder.unreadable = !number && !first.isEmpty();
  holder.program = QString::fromUtf8(lines.value(1));
  holder.host = QString::fromUtf8(lines.value(2));
  holder.hostId = lines.value(3);
  return holder;
}

// Whether a process of that number is running.
bool ProcessRuns(qint64 pid) {
#ifdef Q_OS_WIN
  (void)pid;
  return true;
#else
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

// The program file's name of a running process, empty where the system does not tell.
QString ProgramOfProcess(qint64 pid) {
  const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
  return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

// Whether the lock is that of a program running on this machine now: its host is this one and
// its process runs the program it names (a process number taken by another program since, or
// one of another machine, holds nothing of this machine's that we could name).
bool HeldByRunningProgram(const LockHolder& holder) {
  if (holder.pid <= 0 || holder.program.isEmpty()) return false;
  if (!holder.host.isEmpty() && holder.host != QSysInfo::machineHostName()) return false;
  const QByteArray ourId = QSysInfo::machineUniqueId();
  if (!holder.hostId.isEmpty() && !ourId.isEmpty() && holder.hostId != ourId) return false;
  if (!ProcessRuns(holder.pid)) return false;
  const QString running = ProgramOfProcess(holder.pid);
  return running.isEmpty() || running == QFileInfo(holder.program).fileName();
}

// The definition's fields, as the serial-port settings name them.
constexpr const char* kFieldCaptions[kDefinitionFields] = {
    "通讯速度", "校验位", "数据位数", "停止位", "接收区长", "解码方式", "缩小系数"};

// What field `n` of a definition takes; empty when `value` is one of those.
std::string FieldRule(int n, const std::string& value) {
  QSerialPort::Parity parity;
  QSerialPort::DataBits dataBits;
  QSerialPort::StopBits stopBits;
  const bool digits =
      !value.empty() && value.size() < 10 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int number = digits ? StrToIntDef(value, -1) : -1;
  switch (n) {
    case 0:
      return number > 0 ? std::string() : "正整数（如9600）";
    case 1:
      return ParityOf(value, parity) ? std::string() : "N、E或O";
    case 2:
      return DataBitsOf(number, dataBits) ? std::string() : "5到8";
    case 3:
      return StopBitsOf(number, stopBits) ? std::string() : "1或2";
    case 5: {
      std::vector<std::string> models;
      return number >= 0 && number < FillScaleModelList(models) ? std::string()
                                                                : "解码方式列表中的一种";
    }
    default:
      return number >= 1 ? std::string() : "1以上的整数";
  }
}

// How a wrong definition is set right, after the reason of the refusal.
constexpr const char* kFixSettings =
    "。\n本窗口不连接此串口，请在“设置”菜单的“串口参数”中改正后再打开本窗口。";

// The weight field of the reversed model (mode 3), without its sign character.
constexpr size_t kReversedField = 7;

// The sign character of the reversed model: "-" below zero, "+" or "0" otherwise.
bool IsReversedSign(char c) {
  return c == '-' || c == '+' || c == '0';
}

// Digits with at most one leading sign and one point, and at least one digit.
bool IsWeightText(const std::string& text) {
  bool digit = false;
  bool point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c != '+' && c != '-') || i != 0) {
      return false;
    }
  }
  return digit;
}

}  // namespace

CMSComm::CMSComm(QObject* parent) : QObject(parent) {
  connect(&m_serial, &QSerialPort::readyRead, this, [this] { OnReceive(m_target); });
  // Handled after the port's own signal has returned, with what the line was at the time.
  connect(&m_serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !m_serial.isOpen())
      return;
    const bool gone = LineGone(error);
    QMetaObject::invokeMethod(
        this, [this, gone] { OnPortLost(gone); }, Qt::QueuedConnection);
  });
}

CMSComm::~CMSComm() {
  SetPortOpen(false);
}

bool CMSComm::SetParams(int port, const std::string& definition) {
  if (CountChar(definition, ',') != kDefinitionFields) return false;
  const auto field = [&](int n) { return GetNthField(definition, n, ','); };
  const int receiveLength = StrToIntDef(field(4), 0);
  const int factor = StrToIntDef(field(6), 0);
  // A hand-edited length or factor below 1 would never deliver or would divide by zero.
  if (receiveLength < 1 || factor < 1) return false;
  m_port = port;
  m_receiveLength = receiveLength;
  m_decoder.SetMode(StrToIntDef(field(5), 0));
  m_scaleFactor = factor;
  // The definition cut before its last comma three times.
  m_settings = definition;
  for (int i = 0; i < 3; ++i) m_settings.erase(m_settings.rfind(','));
  return true;
}

std::string CMSComm::DefinitionFault(const std::string& definition) {
  if (CountChar(definition, ',') != kDefinitionFields) {
    std::string fields;
    for (const char* caption : kFieldCaptions)
      fields += (fields.empty() ? "" : "、") + std::string(caption);
    return FormatStr("应有%s七项", fields.c_str());
  }
  for (int n = 0; n < kDefinitionFields; ++n) {
    const std::string value = TrimChars(GetNthField(definition, n, ','));
    if (const std::string rule = FieldRule(n, value); !rule.empty())
      return FormatStr("%s“%s”应为%s", kFieldCaptions[n], value.c_str(), rule.c_str());
  }
  return {};
}

bool CMSComm::OpenDefinition(int port, const std::string& definition) {
  if (const std::string fault = DefinitionFault(definition); !fault.empty()) {
    SmMessageBox(
        FormatStr("无法打开%s：它在串口参数中的定义“%s”有误，%s。\n本窗口不连接此串口，"
                  "请关闭本窗口，在“设置”菜单的“串口参数”中改正后再打开本窗口。",
                  PortCaption(port, DeviceOfPort(port)).c_str(), definition.c_str(), fault.c_str()),
        SM_MB_ICONERROR);
    return false;
  }
  return SetParams(port, definition) && OpenPort();
}

std::string CMSComm::DeviceName() const {
  return DeviceOfPort(m_port);
}

std::string CMSComm::DeviceOfPort(int port) {
  const std::string device = ReadCommDevice(std::to_string(port));
  return device.empty() ? PlatformDevice(port) : device;
}

std::string CMSComm::PlatformDevice(int port) {
#ifdef Q_OS_WIN
  return "COM" + std::to_string(port);
#else
  return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

std::string CMSComm::LockFilePath(const std::string& device) {
#ifdef Q_OS_WIN
  (void)device;
  return {};
#else
  QString name = QString::fromStdString(device);
  if (name.startsWith(QStringLiteral("/dev/"))) name = name.mid(5);
  name.replace('/', '_');
  const QStringList folders = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                               QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
  for (const QString& folder : folders) {
    const QString path = folder + "/LCK.." + name;
    const QFileInfo place(folder);
    if (place.isReadable() && (QFile::exists(path) || place.isWritable()))
      return path.toStdString();
  }
  return {};
#endif
}

std::string CMSComm::HolderText(const std::string& device) const {
  const auto held = HeldDevices().find(DeviceKey(device));
  if (held != HeldDevices().end() && held->second != this) {
    const std::string& window = held->second->m_holderName;
    return "它正被本程序的" +
           (window.empty() ? std::string("另一个过磅窗口") : "“" + window + "”窗口") +
           "使用。\n本窗口不连接此串口，请在那个窗口读取重量，或关闭它后再打开本窗口。";
  }
  const std::string lock = LockFilePath(device);
  if (lock.empty() || !QFile::exists(QString::fromStdString(lock))) return {};
  const LockHolder holder = ReadLockHolder(lock);
  // A lock the program cannot read is not taken over, whatever the serial port layer makes of it.
  if (holder.unreadable) return LockedText(device);
  if (holder.pid == QCoreApplication::applicationPid()) return {};
  // The lock of a program that has died (killed, or the machine cut off) holds nothing: the
  // serial port takes it over.
  if (!HeldByRunningProgram(holder)) return {};
  const QString running = ProgramOfProcess(holder.pid);
  const QString name = running.isEmpty() ? QFileInfo(holder.program).fileName() : running;
  return FormatStr(
      "它正被另一个程序“%s”（进程号 "
      "%lld）使用。\n本窗口不连接此串口，请关闭那个程序后再打开本窗口。",
      name.toStdString().c_str(), static_cast<long long>(holder.pid));
}

std::string CMSComm::LockedText(const std::string& device) {
  const std::string lock = LockFilePath(device);
  if (lock.empty() || !QFile::exists(QString::fromStdString(lock))) return {};
  return FormatStr(
      "它已被锁文件“%s”锁定，可能正被别的程序或别的计算机使用。\n本窗口不连接此串口，"
      "请确认没有程序在使用它，删除这个锁文件后再打开本窗口。",
      lock.c_str());
}

void CMSComm::Release() {
  const auto held = HeldDevices().find(m_held);
  if (held != HeldDevices().end() && held->second == this) HeldDevices().erase(held);
  m_held.clear();
}

std::string CMSComm::WholeWeight(int mode, const std::string& text) {
  std::string weight = text;
  switch (mode) {
    case 1:
    case 2:
    case 4:
    case 6:
      if (weight.size() != 6) return {};
      break;
    case 3: {
      // The reversed model's field is seven characters; a model that sends its sign character
      // has it in front of them after the reversal.
      const bool field = weight.size() == kReversedField;
      const bool signedField =
          weight.size() == kReversedField + 1 && IsReversedSign(weight.front());
      if (!field && !signedField) return {};
      break;
    }
    case 5:
      break;
    default:
      // The raw frame: what follows its start character.
      if (!weight.empty() && weight.front() == CSmFrameDecoder::StartChar(0)) weight.erase(0, 1);
      weight = TrimChars(weight, " \t\r\n");
      break;
  }
  return IsWeightText(weight) ? weight : std::string();
}

double CMSComm::WeightValue(const std::string& shown) {
  std::string text = TrimChars(shown);
  // The indicator's plus sign, which the general number reader refuses.
  if (text.starts_with('+')) {
    text.erase(0, 1);
    if (text.starts_with('-')) return 0;
  }
  return StrToDouble(text);
}

std::string CMSComm::PortCaption() const {
  return PortCaption(m_port, DeviceName());
}

std::string CMSComm::PortCaption(int port, const std::string& device) {
  return "串口" + std::to_string(port) + "（" + device + "）";
}

bool CMSComm::ApplySettings(std::string& reason) {
  const auto field = [&](int n) { return GetNthField(m_settings, n, ','); };
  QSerialPort::Parity parity;
  QSerialPort::DataBits dataBits;
  QSerialPort::StopBits stopBits;
  const int baud = StrToIntDef(field(0), 0);
  if (baud <= 0 || !ParityOf(field(1), parity) || !DataBitsOf(StrToIntDef(field(2), 0), dataBits) ||
      !StopBitsOf(StrToIntDef(field(3), 0), stopBits)) {
    reason = "它在串口参数中的设置“" + m_settings + "”有误" + kFixSettings;
    return false;
  }
  if (m_serial.setBaudRate(baud) && m_serial.setParity(parity) && m_serial.setDataBits(dataBits) &&
      m_serial.setStopBits(stopBits) && m_serial.setFlowControl(QSerialPort::NoFlowControl))
    return true;
  reason = "这个设备不接受串口参数中的设置“" + m_settings + "”" + kFixSettings;
  return false;
}

std::string CMSComm::OpenFailure(QSerialPort::SerialPortError error) {
  switch (error) {
    case QSerialPort::DeviceNotFoundError:
      return "系统中没有这个设备。\n本窗口不连接此串口，请接好磅秤仪表，或在“设置”菜单的“串口参数”"
             "中改正它的设备后再打开本窗口。";
    case QSerialPort::PermissionError:
      return "没有使用它的权限，或它正被别的程序独占。\n本窗口不连接此串口，请让系统管理员给予使用"
             "串口的权限，或关闭独占它的程序后再打开本窗口。";
    case QSerialPort::UnsupportedOperationError:
      return "它不是串口设备。\n本窗口不连接此串口，请在“设置”菜单的“串口参数”中改正它的设备后"
             "再打开本窗口。";
    default:
      return "系统无法打开这个设备。\n本窗口不连接此串口，请检查磅秤仪表和连接线后再打开本窗口。";
  }
}

bool CMSComm::OpenPort() {
  m_pending.clear();
  m_decoder.Reset();
  if (m_serial.isOpen()) return true;
  std::string reason;
  if (m_port < 1) {
    reason = std::string(
        "未设置串口参数。\n本窗口不连接此串口，请在“设置”菜单的“串口参数”中设置后"
        "再打开本窗口。");
  } else {
    const std::string device = DeviceName();
    // Another window of this program reads the device: it is not tried at all.
    std::string holder = HolderText(device);
    if (holder.empty()) {
      m_serial.setPortName(QString::fromStdString(device));
      if (m_serial.open(QIODevice::ReadOnly)) {
        if (ApplySettings(reason)) {
          m_serial.clear(QSerialPort::Input);
          m_pending.clear();
          m_held = DeviceKey(device);
          HeldDevices()[m_held] = this;
          return true;
        }
        m_serial.close();
      } else {
        reason = OpenFailure(m_serial.error());
        holder = HolderText(device);
        // Refused by a lock the serial port layer would not take over.
        if (holder.empty()) holder = LockedText(device);
      }
    }
    if (!holder.empty()) reason = holder;
  }
  SmMessageBox("无法打开" + (m_port < 1 ? std::string("串口") : PortCaption()) + "：" + reason,
               SM_MB_ICONERROR);
  return false;
}

void CMSComm::SetPortOpen(bool open) {
  if (!open) {
    if (m_serial.isOpen()) m_serial.close();
    Release();
    return;
  }
  if (!m_serial.isOpen()) OpenPort();
}

bool CMSComm::GetPortOpen() const {
  return m_serial.isOpen();
}

void CMSComm::OnReceive(QLineEdit* target) {
  if (!m_serial.isOpen() || m_receiveLength < 1) return;
  m_pending += m_serial.readAll();
  // Like the indicator's input buffer: what it cannot hold is lost.
  if (m_pending.size() > static_cast<qsizetype>(CSmFrameDecoder::kBufferSize))
    m_pending.remove(0, m_pending.size() - CSmFrameDecoder::kBufferSize);
  while (m_pending.size() >= m_receiveLength) {
    const QByteArray delivery = m_pending.left(m_receiveLength);
    m_pending.remove(0, m_receiveLength);
    for (const std::string& text :
         m_decoder.Receive(std::string_view(delivery.constData(), delivery.size()))) {
      const std::string weight = WholeWeight(m_decoder.Mode(), text);
      if (weight.empty()) continue;
      const QString shown = QString::fromStdString(weight);
      if (target) target->setText(shown);
      emit WeightShown(shown);
    }
  }
}

bool CMSComm::LineGone(QSerialPort::SerialPortError error) const {
  if (error == QSerialPort::ResourceError) return true;
#ifdef Q_OS_WIN
  return false;
#else
  // The port's own reason would be a stale one: a line hung up reads as an end of data, which
  // sets no error number. The device gone, or the line's other end hung up, tell it instead.
  if (!QFileInfo::exists(QString::fromStdString(DeviceName()))) return true;
  pollfd line{static_cast<int>(m_serial.handle()), POLLIN, 0};
  return poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) != 0;
#endif
}

void CMSComm::OnPortLost(bool gone) {
  if (!m_serial.isOpen()) return;
  m_serial.close();
  Release();
  m_pending.clear();
  m_decoder.Reset();
  // The last weight must not be taken to a ticket after the line went away.
  if (m_target) m_target->clear();
  emit PortLost(m_port);
  // One sentence: the port, what became of the line, and what the clerk does next.
  SmMessageBox(
      PortCaption() + "的连接已中断（" +
          (gone ? "串口设备已拔出，或线路的另一端已关闭），显示的重量已清除，请接好磅秤仪表"
                : "读取数据时出错），显示的重量已清除，请检查磅秤仪表和连接线") +
          "后关闭本窗口再打开。",
      SM_MB_ICONERROR);
}
