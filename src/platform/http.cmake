# HTTP over libcurl: the backend with its handle pool and shared caches, the
# COM-style request object, the plain URL read, and the output file that
# downloads write.
add_library(vantrelo_platform_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_cookie_jar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encode_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_http_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plain_http_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp)
target_link_libraries(vantrelo_platform_http PUBLIC vantrelo_platform_base vantrelo_platform_sync
                      PRIVATE CURL::libcurl)
