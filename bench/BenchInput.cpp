// CBenchInput: making an input file on first use.
#include "BenchInput.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "PictureHeader.h"

// Produces an input's bytes on demand, keeps them in memory and makes sure a file path goes with
// them. Prepare runs the maker, writes the file if no path was given, then takes the size from the
// header; a set passes the work to its members. Failures end up as text in m_Error.
CBenchInput::CBenchInput(std::string name, InputKind kind, InputTargets targets, Maker make,
                         std::string existingPath)
    : m_Name(std::move(name)),
      m_Kind(kind),
      m_Targets(targets),
      m_Make(std::move(make)),
      m_Path(std::move(existingPath)) {}

CBenchInput::CBenchInput(std::string name, std::vector<std::unique_ptr<CBenchInput>> members)
    : m_Name(std::move(name)),
      m_Kind(members.empty() ? InputKind::kPng : members.front()->Kind()),
      m_Targets(),
      m_Members(std::move(members)) {}

int64_t CBenchInput::StoredBytes() const {
  int64_t total = static_cast<int64_t>(m_Bytes.size());
  for (const auto& member : m_Members) total += member->StoredBytes();
  return total;
}

bool CBenchInput::Prepare(const std::string& folder) {
  if (m_Prepared) return m_Error.empty();
  // Set before the work, so a failure is not retried and a set's output bytes are not added twice.
  m_Prepared = true;
  if (!m_Members.empty()) {
    for (const auto& member : m_Members) {
      if (!member->Prepare(folder)) {
        m_Error = member->Name() + ": " + member->Error();
        return false;
      }
      m_OutputBytes += member->OutputBytes();
    }
    return true;
  }
  try {
    m_Bytes = m_Make(&m_Expected);
    if (m_Path.empty()) WriteFile(folder);
  } catch (const std::exception& e) {
    m_Error = e.what();
    return false;
  }
  if (!ReadSize()) m_Error = "no picture size in the file's header";
  // Widened first: 40000 × 40000 × 4 is 6,400,000,000, beyond 32 bits. After a failed ReadSize it
  // is 0.
  m_OutputBytes = int64_t{m_Width} * m_Height * 4;
  return m_Error.empty();
}

void CBenchInput::WriteFile(const std::string& folder) {
  std::string file = m_Name;
  // Keeps the file directly in folder: "png/photo-rgb-1080" becomes "png-photo-rgb-1080.png".
  std::replace(file.begin(), file.end(), '/', '-');
  m_Path = folder + "/" + file + (m_Kind == InputKind::kPng ? ".png" : ".bmp");
  std::ofstream out(m_Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(m_Bytes.data()),
            static_cast<std::streamsize>(m_Bytes.size()));
  // Catches a failed open as well as a failed write; Prepare turns the exception into m_Error.
  if (!out) throw std::runtime_error("cannot write " + m_Path);
}

bool CBenchInput::ReadSize() {
  int64_t width = 0, height = 0;
  const PictureHeader header =
      m_Kind == InputKind::kPng ? PictureHeader::kPng : PictureHeader::kBitmap;
  if (!ReadPictureSize(header, m_Bytes.data(), m_Bytes.size(), &width, &height) || width <= 0 ||
      height <= 0 || width > INT32_MAX || height > INT32_MAX)
    return false;
  m_Width = static_cast<int32_t>(width);
  m_Height = static_cast<int32_t>(height);
  return true;
}
