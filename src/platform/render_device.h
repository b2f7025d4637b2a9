#pragma once
// Whether the machine has a graphics device the web view can render with; without one, WebKit's
// compositing runs in software on the page's own CPU.
namespace marrowlark::platform {

bool has_render_device();

}  // namespace marrowlark::platform
