// Builds tag widgets from arbitrary description texts under a small parent, as the rotor does
// with descriptions from downloaded packages. A description either yields one widget attached
// to the parent or null with nothing attached; destroying the widget empties the parent again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/Widgets/Widget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    static nbx::DashboardUI dashboard;
    static nbx::Widget parent(&dashboard);
    parent.SetRect(0, 0, 120, 40);
    const std::string text(reinterpret_cast<const char*>(data), size);
    nbx::Widget* widget = dashboard.CreateTagWidget(text, &parent);
    if (widget == nullptr)
    {
        Check(parent.GetChildren().empty());
        return 0;
    }
    Check(widget->GetParent() == &parent);
    Check(parent.GetChildren().size() == 1 && parent.GetChildren()[0] == widget);
    widget->UpdateTree();
    widget->Destroy();
    Check(parent.GetChildren().empty());
    return 0;
}
