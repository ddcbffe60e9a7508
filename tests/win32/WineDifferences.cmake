# The cases the tests leave out under Wine, where Wine's Win32 and our POSIX
# stand-in behave differently (included by tests/CMakeLists.txt on Windows;
# cmake/UnitTest.cmake applies them).

# Where Wine's Win32 and our POSIX stand-in disagree, the tests that pin the
# stand-in's behaviour run under Wine without those cases. Each entry:
# "program|gtest pattern|what differs". Wine's GDI and memory code follows
# Windows closely; where it is believed to be the one that matches Windows,
# the entry says "Windows:".
set(VX_WINE_DIFFERENCES
  "gdi_tests|BadHeaders/RefusedSectionTest.*/TwoPlanes|Wine accepts a header with biPlanes 2, which the stand-in refuses"
  "gdi_tests|Clipping/BlitClipTest.*NegativeSizes|BitBlt with negative extents: Wine draws nothing, the stand-in draws the normalised rectangle"
  "gdi_tests|GdiTest.BitBltNeedsA32BitTargetAndASourceWhenTheRopReadsOne|stand-in limit: it draws only on 32-bit targets, Windows also on the 1-bit stock bitmap"
  "gdi_tests|GdiTest.MemoryDcHoldsTheStockBitmapUntilASectionIsSelected|Windows documents that DeleteObject fails for a bitmap selected into a DC, as the stand-in does, while Wine's succeeds (deleting it once deselected)"
  "gdi_tests|GdiTest.SetDIBitsToDeviceCopiesARegionClippedAtTheEdges|return value: Wine counts the scan lines left after clipping to the source"
  "gdi_tests|Stretches/StretchDIBitsTest.*/CountsTheSourceYFromTheBottom|return value: Wine returns the source bitmap's height, the stand-in the lines drawn"
  "gdi_tests|Stretches/StretchDIBitsTest.*/Refuses*|stand-in limits: Windows mirrors negative extents, takes DIB_PAL_COLORS and top-down sources, and returns the height when all is clipped away"
  "image_tests|DibSectionImageTest.DrawingBringsTheSectionsColourTableUpToDate|Wine stores colour tables with rgbReserved 0, the stand-in keeps the alpha byte"
  "image_tests|PackedOperationsTest/*.DrawRegionAtThePicturesEdge|StretchDIBits return value and stretching samples differ between Wine and the stand-in"
  "image_tests|PackedOperationsTest/*.DrawScaledByTwoAndByHalf|StretchDIBits return value and stretching samples differ between Wine and the stand-in"
)

# vx_wine_test_filter(program out): the --gtest_filter that leaves out the
# program's entries above (nothing when it has none).
function(vx_wine_test_filter program out)
  set(patterns "")
  foreach(entry IN LISTS VX_WINE_DIFFERENCES)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 pattern)
    if(name STREQUAL program)
      list(APPEND patterns "${pattern}")
    endif()
  endforeach()
  set(filter "")
  if(patterns)
    list(JOIN patterns ":" joined)
    set(filter "--gtest_filter=-${joined}")
  endif()
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()
