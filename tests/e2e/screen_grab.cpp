// Saves a screenshot of the whole X screen as PNG and prints what screenshot.sh checks: the colour of a
// pixel near the top-left corner and how many pixels of the centred 160 x 160 square differ from it.
//   lumrik_screen_grab OUTPUT.png
#include <cstdio>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    const QImage shot = screen->grabWindow(0).toImage();
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not grab or save the screen\n");
        return 1;
    }
    const QColor corner = shot.pixelColor(2, 2);
    const QRect centre((shot.width() - 160) / 2, (shot.height() - 160) / 2, 160, 160);
    int differing = 0;
    for (int y = centre.top(); y <= centre.bottom(); ++y)
        for (int x = centre.left(); x <= centre.right(); ++x)
            differing += shot.pixelColor(x, y) != corner;
    std::printf("corner %s\ncentre-differing %d\n", qPrintable(corner.name().mid(1)), differing);
    return 0;
}
