#include "core/SmPgProbe.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QString>
#include <QTcpSocket>
#include <QtEndian>
#include <optional>
#include <utility>

namespace {

// Protocol 3.0 of the server's messages.
constexpr quint32 kProtocol = 196608;
// An answer longer than this is none of the start of a session.
constexpr quint32 kLongestAnswer = 65536;
// More rounds of SCRAM's key derivation than a server is set to (4096 unless told) would keep the
// station computing past any wait: such a server is not answered.
constexpr int kMostScramRounds = 1 << 20;
// The server's messages at the start of a session: an error, an authentication step, a notice,
// and those of a session taken (a setting, the key of the session, ready).
constexpr char kError = 'E';
constexpr char kAuthentication = 'R';
constexpr char kNotice = 'N';
constexpr char kSetting = 'S';
constexpr char kSessionKey = 'K';
constexpr char kReady = 'Z';
// The client's answer to an authentication step.
constexpr char kPassword = 'p';
// The authentication steps (the first four bytes of 'R').
constexpr quint32 kAuthOk = 0;
constexpr quint32 kAuthMd5 = 5;
constexpr quint32 kAuthSasl = 10;
constexpr quint32 kAuthSaslContinue = 11;
constexpr quint32 kAuthSaslFinal = 12;
constexpr const char* kScram = "SCRAM-SHA-256";

void AppendInt32(QByteArray& out, quint32 value) {
  const quint32 big = qToBigEndian(value);
  out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

quint32 Int32At(const QByteArray& bytes, qsizetype at) {
  return qFromBigEndian<quint32>(bytes.constData() + at);
}

QByteArray Message(char type, const QByteArray& body) {
  QByteArray message(1, type);
  AppendInt32(message, static_cast<quint32>(body.size() + 4));
  return message + body;
}

QByteArray StartupMessage(const std::string& user, const std::string& database) {
  QByteArray body;
  AppendInt32(body, kProtocol);
  for (const auto& [key, value] :
       {std::pair<const char*, const std::string&>{"user", user},
        std::pair<const char*, const std::string&>{"database", database}}) {
    body.append(key).append('\0');
    body.append(value.data(), static_cast<qsizetype>(value.size())).append('\0');
  }
  body.append('\0');
  QByteArray message;
  AppendInt32(message, static_cast<quint32>(body.size() + 4));
  return message + body;
}

// Reads `count` bytes before the deadline; false when they do not come.
bool ReadBytes(QTcpSocket& socket, qint64 count, const QDeadlineTimer& deadline, QByteArray& out) {
  while (socket.bytesAvailable() < count) {
    if (deadline.hasExpired() ||
        !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return false;
  }
  out = socket.read(count);
  return true;
}

struct ServerMessage {
  char type = 0;
  QByteArray body;
};

// The server's next message; nothing when none comes in time or it is none of the start of a
// session.
std::optional<ServerMessage> ReadMessage(QTcpSocket& socket, const QDeadlineTimer& deadline) {
  QByteArray head;
  ServerMessage message;
  if (!ReadBytes(socket, 5, deadline, head)) return std::nullopt;
  const quint32 length = Int32At(head, 1);
  if (length < 4 || length > kLongestAnswer) return std::nullopt;
  if (!ReadBytes(socket, length - 4, deadline, message.body)) return std::nullopt;
  message.type = head[0];
  return message;
}

// The SQLSTATE among an error's fields (each a code byte and a text ending in a zero byte).
std::string StateOf(const QByteArray& fields) {
  for (qsizetype at = 0; at < fields.size() && fields[at] != '\0';) {
    const char code = fields[at];
    const qsizetype end = fields.indexOf('\0', at + 1);
    if (end < 0) break;
    if (code == 'C') return fields.mid(at + 1, end - at - 1).toStdString();
    at = end + 1;
  }
  return {};
}

SmPgAnswer AnswerOfSocketError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::HostNotFoundError:
      return SmPgAnswer::NoSuchHost;
    case QAbstractSocket::ConnectionRefusedError:
      return SmPgAnswer::NotListening;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
      return SmPgAnswer::NoAnswer;
    default:
      return SmPgAnswer::Unknown;
  }
}

QByteArray Hmac(const QByteArray& key, const QByteArray& message) {
  return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// One SCRAM-SHA-256 exchange, as the server runs it: the user's name is the session's, the
// password normalised as the server normalises it when it is set (NFKC).
class CScram {
 public:
  explicit CScram(const std::string& password)
      : m_password(
            QString::fromStdString(password).normalized(QString::NormalizationForm_KC).toUtf8()) {
    QByteArray nonce(18, '\0');
    for (char& c : nonce) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    m_firstBare = "n=,r=" + nonce.toBase64();
  }
  QByteArray First() const {
    QByteArray body(kScram);
    body.append('\0');
    const QByteArray first = "n,," + m_firstBare;
    AppendInt32(body, static_cast<quint32>(first.size()));
    return Message(kPassword, body + first);
  }
  // The answer to the server's first message ("r=nonce,s=salt,i=iterations"); empty when that is
  // not one.
  QByteArray Final(const QByteArray& serverFirst) const {
    QByteArray nonce, salt;
    int iterations = 0;
    for (const QByteArray& part : serverFirst.split(',')) {
      if (part.startsWith("r=")) nonce = part.mid(2);
      if (part.startsWith("s=")) salt = QByteArray::fromBase64(part.mid(2));
      if (part.startsWith("i=")) iterations = part.mid(2).toInt();
    }
    if (!nonce.startsWith(m_firstBare.mid(5)) || salt.isEmpty() || iterations <= 0 ||
        iterations > kMostScramRounds)
      return {};
    const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                                 m_password, salt, iterations, 32);
    const QByteArray clientKey = Hmac(salted, "Client Key");
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray withoutProof = "c=biws,r=" + nonce;
    QByteArray proof = Hmac(storedKey, m_firstBare + "," + serverFirst + "," + withoutProof);
    for (qsizetype k = 0; k < proof.size(); ++k)
      proof[k] = static_cast<char>(proof[k] ^ clientKey[k]);
    return Message(kPassword, withoutProof + ",p=" + proof.toBase64());
  }

 private:
  QByteArray m_password;
  QByteArray m_firstBare;
};

QByteArray Md5Hex(const QByteArray& data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The client's side of the start of a session, after the startup message.
class CSessionStart {
 public:
  CSessionStart(QTcpSocket& socket, const std::string& user, const std::string& password)
      : m_socket(socket), m_user(user), m_password(password), m_scram(password) {}

  SmPgProbeResult Run(const QDeadlineTimer& deadline) {
    for (;;) {
      const std::optional<ServerMessage> message = ReadMessage(m_socket, deadline);
      if (!message) return {SmPgAnswer::NoAnswer, {}};
      switch (message->type) {
        case kError:
          return {SmPgAnswer::Refused, StateOf(message->body)};
        case kNotice:
          continue;
        case kSetting:
        case kSessionKey:
        case kReady:
          return {SmPgAnswer::Taken, {}};
        case kAuthentication:
          if (!Answer(message->body)) return {};
          continue;
        default:
          return {};
      }
    }
  }

 private:
  // Answers an authentication step; false for a way the program does not go (the password in
  // clear among them: the driver may have asked for an encrypted connection, this one is none).
  bool Answer(const QByteArray& step) {
    if (step.size() < 4) return false;
    const QByteArray data = step.mid(4);
    QByteArray answer;
    switch (Int32At(step, 0)) {
      case kAuthOk:
      case kAuthSaslFinal:
        return true;
      case kAuthMd5: {
        const QByteArray inner = Md5Hex(QByteArray::fromStdString(m_password + m_user));
        answer = Message(kPassword, "md5" + Md5Hex(inner + data.left(4)) + '\0');
        break;
      }
      case kAuthSasl:
        if (!data.split('\0').contains(kScram)) return false;
        answer = m_scram.First();
        break;
      case kAuthSaslContinue:
        answer = m_scram.Final(data);
        break;
      default:
        return false;
    }
    if (answer.isEmpty() || m_socket.write(answer) != answer.size()) return false;
    m_socket.flush();
    return true;
  }

  QTcpSocket& m_socket;
  std::string m_user;
  std::string m_password;
  CScram m_scram;
};

}  // namespace

SmPgProbeResult SmProbePgServer(const std::string& host, int port, const std::string& user,
                                const std::string& password, const std::string& database,
                                int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  QTcpSocket socket;
  socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
  if (!socket.waitForConnected(timeoutMs)) return {AnswerOfSocketError(socket.error()), {}};
  socket.write(StartupMessage(user, database));
  socket.flush();
  SmPgProbeResult result = CSessionStart(socket, user, password).Run(deadline);
  // A session taken is left at once.
  if (result.answer == SmPgAnswer::Taken) socket.write(Message('X', {}));
  socket.flush();
  return result;
}
