#include <string_view>
#include <system_error>

#include "platform/linux/render_node.h"
#include "platform/render_device.h"

namespace marrowlark::platform {

namespace {
// Where the kernel puts the device nodes of graphics cards.
constexpr const char* kDriFolder = "/dev/dri";
// A render node: the unprivileged node a GPU renders through (card* nodes are for display).
constexpr std::string_view kRenderNodePrefix = "renderD";
}  // namespace

bool has_render_node(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.size() > kRenderNodePrefix.size() && name.starts_with(kRenderNodePrefix)) return true;
  }
  return false;
}

bool has_render_device() { return has_render_node(kDriFolder); }

}  // namespace marrowlark::platform
