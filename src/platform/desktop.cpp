#include "platform/desktop.h"

namespace desktop {
namespace {
std::unique_ptr<Desktop> &slot()
{
    static std::unique_ptr<Desktop> impl;
    return impl;
}
} // namespace

Desktop &instance()
{
    auto &impl = slot();
    if (!impl)
        impl = makeX11Desktop();
    return *impl;
}

std::unique_ptr<Desktop> install(std::unique_ptr<Desktop> impl)
{
    auto previous = std::move(slot());
    slot() = std::move(impl);
    return previous;
}

bool bringToFront(const QString &title)
{
    Desktop &d = instance();
    const quint64 w = d.findWindow(title);
    return w != 0 && d.activateWindow(w);
}

} // namespace desktop
