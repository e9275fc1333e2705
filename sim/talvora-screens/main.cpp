// Renders named screen states of the manager to PNG files, offscreen. Each
// state is built on a fresh copy of the preset machine (scripts/preset-machine)
// with its own world server, so that rendering never changes the preset.
#include "platform/platform.h"
#include "platform/programs.h"
#include "render_session.h"
#include "screen_registry.h"
#include "screen_support.h"
#include "support/admin_test_access.h"
#include "theme/theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

const char* usage =
    R"(talvora-screens [--preset DOSSIER] [--out DOSSIER] [--scale FACTEUR] [--list] [ÉTAT...]

Rend les états d'écran nommés (tous par défaut) en fichiers PNG, hors écran,
chacun sur une copie neuve de la machine préparée par scripts/preset-machine
(DOSSIER de --preset, sinon TALVORA_SIM_ROOT), avec son serveur du monde.
Les images vont dans le dossier de --out (screens par défaut).
--scale rend à l'échelle d'un écran Windows réglé à 125 %, 150 % ou 200 %
(1.25, 1.5, 2) : les tailles restent en pixels indépendants, l'image a les
pixels de l'écran.
)";

int fail(const QString& message) {
    std::fprintf(stderr, "talvora-screens: %s\n", qPrintable(message));
    return 1;
}

QString binary(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// The world server of one state, stopped with it.
class WorldServer {
public:
    explicit WorldServer(const std::filesystem::path& root) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(binary(QStringLiteral("talvora-world-server")),
                       {QStringLiteral("--root"), QString::fromStdString(root.string()),
                        QStringLiteral("--port"), QStringLiteral("0")});
        const QDeadlineTimer deadline(30000);
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process_.waitForReadyRead(100);
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~WorldServer() {
        process_.kill();
        process_.waitForFinished();
    }
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

// The window as a user sees it: its dialogs, then its notification and popups,
// are separate windows of their own that a grab of the window leaves out.
QPixmap picture(QWidget* window) {
    QPixmap image = window->grab();
    QPainter painter(&image);
    for (const Qt::WindowType type : {Qt::Dialog, Qt::Popup, Qt::ToolTip}) {
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other != window && other->isVisible() && other->windowType() == type &&
                other->parentWidget() && other->parentWidget()->window() == window) {
                painter.drawPixmap(other->geometry().topLeft() - window->geometry().topLeft(),
                                   other->grab());
            }
        }
    }
    return image;
}

} // namespace

namespace screens {

bool runTool(const QString& tool, const std::filesystem::path& root, QStringList arguments) {
    arguments.prepend(QString::fromStdString(root.string()));
    arguments.prepend(QStringLiteral("--root"));
    QProcess process;
    process.start(binary(tool), arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace screens

namespace {

bool render(const QString& name, const ScreenStateBuilder& build,
            const std::filesystem::path& preset, const QDir& out) {
    QTemporaryDir work;
    const std::filesystem::path root = std::filesystem::path(work.path().toStdString()) / "machine";
    std::filesystem::copy(preset, root, std::filesystem::copy_options::recursive);
    qputenv("TALVORA_SIM_ROOT", QByteArray::fromStdString(root.string()));
    platform::installDefault();
    // The stand-in tools are started on the machine of this state, not the first one's.
    // A tool run of the previous state may still be finishing, so its runner is kept.
    static std::vector<std::unique_ptr<platform::Programs>> previousRunners;
    previousRunners.push_back(platform::installPrograms(platform::makeDefaultPrograms()));
    // Each state stands for a new run of the manager on its own machine.
    AdminServiceTestAccess::forgetAnswer();

    const WorldServer world(root);
    if (world.address().isEmpty()) {
        fail(QStringLiteral("%1: le serveur du monde n'a pas démarré").arg(name));
        return false;
    }
    screens::beginSession(root, world.address());

    QWidget* widget = build();
    bool saved = false;
    if (widget) {
        // A dialog keeps the size it was opened with.
        if (!qobject_cast<QDialog*>(widget) && !widget->testAttribute(Qt::WA_Resized)) {
            widget->resize(1000, 760);
        }
        widget->show();
        screens::settle();
        const QString file = out.filePath(name + QStringLiteral(".png"));
        saved = picture(widget).save(file);
        std::printf("%s\n", qPrintable(file));
        std::fflush(stdout);
        delete widget;
        screens::settle();
    }
    screens::runTool(QStringLiteral("talvora-sim"), root,
                     {QStringLiteral("service"), QStringLiteral("stop-all")});
    if (!saved) {
        fail(QStringLiteral("%1: rendu impossible").arg(name));
    }
    return saved;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The scale is the screen's: it must be known before the application starts.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const qsizetype scaleAt = arguments.indexOf(QStringLiteral("--scale"));
    if (scaleAt >= 0) {
        bool isNumber = false;
        const double scale = arguments.value(scaleAt + 1).toDouble(&isNumber);
        if (!isNumber || scale < 1 || scale > 4) {
            return fail(QStringLiteral("--scale attend un facteur entre 1 et 4, comme 1.5"));
        }
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
        arguments.remove(scaleAt, 2);
    }
    QApplication app(argc, argv);
    theme::apply(app);

    QString preset = qEnvironmentVariable("TALVORA_SIM_ROOT");
    QString outFolder = QStringLiteral("screens");
    QStringList wanted;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--list")) {
            for (const auto& [name, builder] : screenStates()) {
                std::printf("%s\n", qPrintable(name));
            }
            return 0;
        }
        if ((argument == QStringLiteral("--preset") || argument == QStringLiteral("--out")) &&
            i + 1 < arguments.size()) {
            (argument == QStringLiteral("--preset") ? preset : outFolder) = arguments[++i];
        } else if (argument.startsWith(QStringLiteral("-"))) {
            std::fputs(usage, stderr);
            return 2;
        } else {
            wanted.append(argument);
        }
    }
    if (preset.isEmpty() || !QFileInfo::exists(preset + QStringLiteral("/machine.json"))) {
        return fail(QStringLiteral("aucune machine préparée: lancez scripts/preset-machine "
                                   "ou passez --preset"));
    }
    for (const QString& name : wanted) {
        if (!screenStates().contains(name)) {
            return fail(QStringLiteral("état inconnu: %1 (voir --list)").arg(name));
        }
    }
    QDir out(outFolder);
    out.mkpath(QStringLiteral("."));
    int failures = 0;
    for (const auto& [name, builder] : screenStates()) {
        if (wanted.isEmpty() || wanted.contains(name)) {
            failures += render(name, builder, preset.toStdString(), out) ? 0 : 1;
        }
    }
    // The waits that the last state's screens left (a notification's five
    // seconds, the 2-second tick, the log's next look) end before the
    // program does, which frees them.
    screens::settle([] { return false; }, 6000);
    return failures == 0 ? 0 : 1;
}
