// Reading the PDF files that printing makes, with poppler's tools: the text, the number of
// pages, and a page rasterised to check pixels of what was drawn.
#pragma once
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestrel::test {

// The standard output of a command.
inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
        pclose(pipe);
    }
    return out;
}

inline int PageCount(const std::string& pdf) {
    const std::string info = Output("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

inline std::vector<std::string> Pdfs(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".pdf") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A page rasterised at `dpi` as a PPM image: width, height and RGB bytes.
struct Raster {
    int width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]), static_cast<unsigned char>(rgb[i + 2])};
    }
};

inline Raster Rasterise(const std::string& pdf, int page, int dpi, const std::string& folder) {
    const std::string stem = folder + "/page";
    Output("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
           " -singlefile '" + pdf + "' '" + stem + "'");
    Raster r;
    std::ifstream in(stem + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> r.width >> r.height >> max;
    in.get();
    r.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

}  // namespace kestrel::test
