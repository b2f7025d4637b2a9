#pragma once
// The Linux probe behind has_render_device: a DRM render node ("renderD128", …) in `folder`.
#include <filesystem>

namespace marrowlark::platform {

bool has_render_node(const std::filesystem::path& folder);

}  // namespace marrowlark::platform
