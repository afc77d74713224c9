#include "manifest_server.h"

#include "qt_support.h"

#include <QFile>
#include <QJsonDocument>

#include <filesystem>
#include <stdexcept>

namespace testsupport {
namespace {

void openssl(const std::vector<std::string>& args) {
    // Its progress on stderr is of no interest.
    std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    if (run(argv, &out) != 0) throw std::runtime_error("openssl " + args.front() + " failed");
}

} // namespace

QList<QSslCertificate> TestCertificates::trusted() const {
    return QSslCertificate::fromPath(QString::fromStdString(authority));
}

const TestCertificates& testCertificates() {
    static TempDir folder;
    static const TestCertificates made = [] {
        TestCertificates c{folder.file("authority.pem"), folder.file("server.pem"),
                           folder.file("server.key")};
        const std::string authorityKey = folder.file("authority.key");
        const std::string request = folder.file("server.csr");
        const std::string extensions = folder.file("server.ext");
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", authorityKey, "-out", c.authority, "-days", "2", "-subj",
                 "/CN=Keyglide test authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"});
        openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", c.key, "-out", request, "-subj", "/CN=127.0.0.1"});
        writeFile(extensions, "basicConstraints=CA:FALSE\n"
                              "keyUsage=critical,digitalSignature\n"
                              "extendedKeyUsage=serverAuth\n"
                              "subjectAltName=IP:127.0.0.1\n");
        openssl({"x509", "-req", "-in", request, "-CA", c.authority, "-CAkey", authorityKey, "-set_serial",
                 "2", "-days", "2", "-extfile", extensions, "-out", c.certificate});
        return c;
    }();
    return made;
}

ManifestServer::ManifestServer() {
    const TestCertificates& certificates = testCertificates();
    m_process.emplace(std::vector<std::string>{"/usr/bin/python3", KEYGLIDE_MANIFEST_SERVER, "--root",
                                               m_root.path(), "--cert", certificates.certificate, "--key",
                                               certificates.key});
    const QString portFile = QString::fromStdString(m_root.file("port"));
    if (!waitFor([&] { return QFile::exists(portFile); }))
        throw std::runtime_error("the manifest server did not start");
    m_port = std::stoi(readFile(m_root.file("port")));
}

QUrl ManifestServer::base(const QString& name) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(name));
}

void ManifestServer::serve(const QString& name, const QJsonObject& answer) {
    const std::string file = m_root.file(name.toStdString() + ".json");
    writeFile(file + ".new", QJsonDocument(answer).toJson().toStdString());
    // Replaced in one step: the server may be reading it right now.
    std::filesystem::rename(file + ".new", file);
}

void ManifestServer::open(const QString& gate) {
    writeFile(m_root.file(gate.toStdString()), "");
}

QList<QJsonObject> ManifestServer::log(const QString& event, const QString& name) const {
    QList<QJsonObject> entries;
    QFile file(QString::fromStdString(m_root.file("requests.log")));
    if (!file.open(QIODevice::ReadOnly)) return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("event").toString() != event) continue;
        if (!name.isEmpty() && entry.value("case").toString() != name) continue;
        entries << entry;
    }
    return entries;
}

bool ManifestServer::waitForLog(const QString& event, const QString& name, int count, int ms) const {
    return waitFor([&] { return log(event, name).size() >= count; }, ms);
}

QString manifest(const QString& version, int64_t build) {
    return QStringLiteral(R"({"version":"%1","build":%2})").arg(version).arg(build);
}

} // namespace testsupport
