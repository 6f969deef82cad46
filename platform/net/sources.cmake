# Sockets: shared declarations here, one implementation per platform.
target_sources(quorlin_platform PRIVATE
)
