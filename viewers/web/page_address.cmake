# Copies the page's index.html, with its og:image at the whole address the
# page is served from when that is known (QUARVEL_WEB_URL): a link shared
# elsewhere shows the poster only by an absolute address.
#   cmake -DIN=index.html -DOUT=page/index.html -DURL=https://host/path/ -P page_address.cmake
file(READ "${IN}" html)
if(URL)
  if(NOT URL MATCHES "^https?://.*/$")
    message(FATAL_ERROR "QUARVEL_WEB_URL must be an http:// or https:// address ending in /, not '${URL}'")
  endif()
  string(REPLACE "content=\"poster.png\"" "content=\"${URL}poster.png\"" html "${html}")
  string(REPLACE "<meta property=\"og:type\"" "<meta property=\"og:url\" content=\"${URL}\">\n<meta property=\"og:type\"" html "${html}")
endif()
file(WRITE "${OUT}" "${html}")
