// Engine streams.
