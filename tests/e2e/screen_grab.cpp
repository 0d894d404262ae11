// Screenshots of the whole X screen as PNG, with what screenshot.sh checks: the colour of a pixel near the
// top-left corner and how many pixels of the centred 160 x 160 square differ from it.
//   lumrik_screen_grab --watch SPLASH.png PAGE.png PAGE_COLOUR [SECONDS]
//       started before the program: grabs the screen again and again, saves the first screenshot that
//       shows the splash (the splash background in the corner, the logo in the centre) and then, once the
//       corner shows PAGE_COLOUR (hex, "088177") and the splash has had a second to fade, the page. Prints
//       "watching" once the first screenshot is taken.
#include <cstdio>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

namespace {

const QColor kSplashBackground(0x06, 0x67, 0x5F);
constexpr int kLogoPixels = 1280;

struct Shot {
    QImage image;
    QColor corner;
    int centreDiffering = 0;
};

Shot grab(QScreen* screen)
{
    Shot shot;
    shot.image = screen->grabWindow(0).toImage();
    if (shot.image.isNull())
        return shot;
    shot.corner = shot.image.pixelColor(2, 2);
    const QRect centre((shot.image.width() - 160) / 2, (shot.image.height() - 160) / 2, 160, 160);
    for (int y = centre.top(); y <= centre.bottom(); ++y)
        for (int x = centre.left(); x <= centre.right(); ++x)
            shot.centreDiffering += shot.image.pixelColor(x, y) != shot.corner;
    return shot;
}

bool save(const Shot& shot, const char* path, const char* label)
{
    if (shot.image.isNull() || !shot.image.save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "could not grab or save the screen\n");
        return false;
    }
    std::printf("%scorner %s\n%scentre-differing %d\n", label, qPrintable(shot.corner.name().mid(1)), label,
                shot.centreDiffering);
    return true;
}

int watch(QScreen* screen, const char* splashPath, const char* pagePath, const QColor& pageColour, int seconds)
{
    QDeadlineTimer deadline(seconds * 1000);
    bool splashSeen = false;
    bool announced = false;
    QColor lastCorner;
    while (!deadline.hasExpired()) {
        const Shot shot = grab(screen);
        lastCorner = shot.corner;
        if (!announced) {
            // The caller starts the program only now: nothing it shows can be missed.
            std::printf("watching\n");
            std::fflush(stdout);
            announced = true;
        }
        if (!splashSeen && shot.corner == kSplashBackground && shot.centreDiffering >= kLogoPixels) {
            if (!save(shot, splashPath, "splash-"))
                return 1;
            splashSeen = true;
        }
        if (splashSeen && shot.corner == pageColour) {
            QThread::msleep(1000);
            return save(grab(screen), pagePath, "page-") ? 0 : 1;
        }
        QThread::msleep(20);
    }
    std::fprintf(stderr, "%s; last corner colour %s\n", splashSeen ? "the page did not appear" : "the splash was not seen",
                 qPrintable(lastCorner.name()));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 5 || QByteArray(argv[1]) != "--watch") {
        std::fprintf(stderr, "usage: %s --watch SPLASH.png PAGE.png PAGE_COLOUR [SECONDS]\n", argv[0]);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    const QColor pageColour(u'#' + QString::fromLatin1(argv[4]));
    const int seconds = argc >= 6 ? QByteArray(argv[5]).toInt() : 60;
    return watch(screen, argv[2], argv[3], pageColour, seconds > 0 ? seconds : 60);
}
